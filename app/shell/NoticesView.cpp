/*
 * Builds the notice strip in code and ties its height to whichever superview holds it. create()
 * makes the subviews before awakeFromNib() subscribes and refreshes, because a refresh writes into
 * them. From then on the base class calls setOpen(), the constraint's new constant changes the
 * height in the superview's layout, and layoutSubviews() lets the root container recompute its
 * insets.
 */
#include "shell/NoticesView.h"

#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "shell/ShellIcons.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/Theme.h"

namespace murvel {

std::shared_ptr<NoticesView> NoticesView::create(double width, std::shared_ptr<NoticesManager> manager) {
    auto strip = std::make_shared<NoticesView>(gfx::Rect{0, 0, width, 0});
    strip->initialManager_ = std::move(manager);
    strip->build();
    strip->awakeFromNib();
    return strip;
}

NoticesView::NoticesView(const gfx::Rect& frame) : views::View(frame) {}

void NoticesView::build() {
    auto self = base::strongSelf(this);
    // The plate is 50 points high even while the strip is shut, so without clipping it would show
    // below it.
    setClipsToBounds(true);
    noticeConstraint = views::LayoutConstraint::create(self, views::LayoutAttribute::Height, nullptr,
                                                       views::LayoutAttribute::Height, 1, 0);
    noticeConstraint->setActive(true);

    // The plate keeps its full height and is uncovered from the top as the strip opens.
    double width = bounds().width();
    auto plate = views::View::create({0, 0, width, OpenHeight});
    plate->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    addSubview(plate);
    noticeIconView = std::make_shared<views::ImageView>();
    noticeIconView->setFrame({12, 13, 24, 24});
    plate->addSubview(noticeIconView);
    noticeMessage = std::make_shared<views::Label>();
    // Leaves 44 points for the icon and 48 for the close button: at a width of 320 the label is
    // 228 wide and ends at 272, two points before the button at 274.
    noticeMessage->setFrame({44, 0, width - 44 - 48, OpenHeight});
    noticeMessage->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    noticeMessage->setFont(Theme::detail());
    noticeMessage->setTextColor(gfx::Color::white());
    noticeMessage->setNumberOfLines(2);
    plate->addSubview(noticeMessage);
    closeButton = views::Button::create(views::ButtonType::Custom);
    closeButton->setImage(shellIcon("nav_close_icon"), views::ControlState::Normal);
    closeButton->setFrame({width - 46, 3, 44, 44});
    closeButton->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    // The strip owns the button and the button owns its action, so a strong capture would keep all
    // of them alive.
    std::weak_ptr<NoticesView> weak = self;
    closeButton->addTarget(
        [weak](views::Control&) {
            if (auto strip = weak.lock()) strip->closeNotice();
        },
        views::ControlEvent::TouchUpInside);
    plate->addSubview(closeButton);
}

void NoticesView::awakeFromNib() {
    auto self = base::strongSelf(this);
    observeNotices(initialManager_, self);
    // Called directly so that a notice already queued shows without waiting for a change.
    refresh();
}

void NoticesView::layoutSubviews() {
    views::View::layoutSubviews();
    // The text starts where the icon would be when the notice has none.
    double left = noticeIconView->image() ? 44 : 16;
    auto frame = noticeMessage->frame();
    // Stretches the text up to the close button: at a width of 320 it is 230 wide with an icon and
    // 258 without.
    noticeMessage->setFrame({left, frame.y(), closeButton->frame().x() - left, frame.height()});
    if (auto container = WheelsMenuViewController::getSingletonInstance();
        container && container->noticesView().get() == this)
        container->updateInsets();
}

void NoticesView::willMoveToSuperview(views::View*) {
    // superview() is still the old parent here, or null on the first insertion; removing the
    // constraint now keeps it from staying behind there.
    if (auto parent = superview()) parent->removeConstraint(noticeConstraint.get());
}

void NoticesView::didMoveToSuperview() {
    // The height constraint lives in the superview, which lays the strip out.
    if (auto parent = superview()) parent->addConstraint(noticeConstraint);
}

void NoticesView::setOpen(bool open) {
    noticeConstraint->setConstant(open ? OpenHeight : 0);
}

void NoticesView::noticeClicked(views::View*) {
    base::Log::info("notice clicked");
}

}  // namespace murvel
