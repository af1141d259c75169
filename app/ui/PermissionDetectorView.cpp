/*
 * Builds the warning strip and opens or collapses it by changing the priority of one of two
 * competing height constraints. Notifications and layout passes both end in updateViewVisibility,
 * which compares the detector's answer with the state last applied and animates only on a
 * difference. A tap takes a separate path: it asks the detector again and explains the present
 * problems in a hint box.
 */
#include "ui/PermissionDetectorView.h"

#include <algorithm>

#include "Providers/PermissionDetector.h"
#include "base/Bundle.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/HintBoxView.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/Theme.h"
#include "views/Application.h"

namespace murvel {

namespace {
constexpr double StripAnimationDuration = 0.5;
constexpr double StripIconSide = 22;
constexpr double StripMargin = 14;
}  // namespace

std::shared_ptr<PermissionDetectorView> PermissionDetectorView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<PermissionDetectorView>(frame);
    view->awakeFromNib();
    return view;
}

PermissionDetectorView::PermissionDetectorView(const gfx::Rect& frame) : views::View(frame) {}

void PermissionDetectorView::awakeFromNib() {
    setClipsToBounds(true);
    setBackgroundColor(Theme::color(ColorRole::permissionBackground));

    iconView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_note_small"));
    iconView->setContentMode(views::ContentMode::ScaleAspectFit);
    addSubview(iconView);

    messageLabel = std::make_shared<views::Label>();
    messageLabel->setText(base::Bundle::main().localizedString(
        "Some apps cannot collect: a permission is missing. Tap to see how to fix it."));
    messageLabel->setTextColor(Theme::color(ColorRole::brand));
    messageLabel->setFont(Theme::detail());
    messageLabel->setNumberOfLines(2);
    addSubview(messageLabel);

    warningButton = views::Button::create();
    warningButton->addTarget(
        [](views::Control& c) {
            // The strip is found as the button's superview, so the button must stay a direct child
            // of the strip; capturing nothing, the handler adds no ownership.
            if (auto strip = std::dynamic_pointer_cast<PermissionDetectorView>(c.superview()))
                strip->pressedWarningButton();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(warningButton);

    auto weak = base::weakSelf(this);
    observers_ = PermissionDetectorBadge::followPermissionChanges([weak] {
        if (auto self = weak.lock()) self->applicationDidBecomeActiveNotification();
    });
}

void PermissionDetectorView::installHeightConstraints(const std::shared_ptr<views::View>& container,
                                                      double openHeight) {
    auto self = shared_from_this();
    auto open = views::LayoutConstraint::create(self, views::LayoutAttribute::Height, nullptr,
                                                views::LayoutAttribute::Height, 1, openHeight);
    // Both heights stay installed and contradict each other, and the higher priority wins. Against
    // this 500, the closing constraint at 750 gives height 0, and at 250 it yields to the open
    // height.
    open->setPriority(500);
    container->addConstraint(open);
    auto close = views::LayoutConstraint::create(self, views::LayoutAttribute::Height, nullptr,
                                                 views::LayoutAttribute::Height, 1, 0);
    close->setPriority(ClosedPriority);
    container->addConstraint(close);
    closeConstraint = close;
    openHeight_ = openHeight;
    // Forgets the applied state so that the next check sets the priority of the new constraint.
    // Without this, a strip already known to be open would return early and stay collapsed, as the
    // new constraint starts at 750.
    known_ = false;
}

void PermissionDetectorView::layoutSubviews() {
    views::View::layoutSubviews();
    if (iconView) {
        // The content keeps its open layout at the strip's top; a collapsing strip clips it.
        const double width = bounds().width();
        // With an open height of 56 the icon's top is (56 - 22) / 2 = 17. The label then starts at
        // 14 * 2 + 22 = 50 and, in a strip 320 wide, gets 320 - 50 - 14 = 256; below a width of 64
        // it is held at 0.
        iconView->setFrame({StripMargin, (openHeight_ - StripIconSide) / 2, StripIconSide, StripIconSide});
        const double left = StripMargin * 2 + StripIconSide;
        messageLabel->setFrame({left, 0, std::max(0.0, width - left - StripMargin), openHeight_});
        // The button follows the current bounds, not the open height, so its touch area shrinks
        // with the strip.
        warningButton->setFrame(bounds());
    }
    updateViewVisibility();
}

void PermissionDetectorView::applicationDidBecomeActiveNotification() {
    updateViewVisibility();
}

void PermissionDetectorView::updateViewVisibility() {
    const bool open = PermissionDetector::allProblemsDetected() != 0;
    if (known_ && open == open_) return;  // nothing changes: no animation, no new layout
    // Recorded before the animation because the container's layout can reach layoutSubviews, which
    // calls this method again; the nested call then finds the state unchanged and returns instead
    // of starting another animation.
    known_ = true;
    open_ = open;
    auto constraint = closeConstraint.lock();
    auto container = superview();
    views::View::animate(StripAnimationDuration, [constraint, container, open] {
        // The layout is forced inside the animation block so that the height change is animated;
        // left to a later layout pass, the strip would jump.
        if (constraint) constraint->setPriority(open ? OpenPriority : ClosedPriority);
        if (container) container->layoutIfNeeded();
    });
}

void PermissionDetectorView::pressedWarningButton() {
    auto host = superview();
    if (!host) return;
    auto& bundle = base::Bundle::main();
    auto hint = HintBoxView::hintBoxView(
        bundle.localizedString(PermissionDetector::warningText(PermissionDetector::allProblemsDetected())),
        {bundle.localizedString("Settings"), bundle.localizedString("OK")});
    hint->allowTouchAnywhereToCancel(false);
    // The strip's frame is in its superview's coordinates, which suits a box shown in that same
    // superview.
    hint->pointAtRect(frame());
    hintBox_ = hint;
    hint->showInView(host, [](int index) {
        // Index 0 is "Settings", the first title given above, so the order of the titles and this
        // test must change together. "OK" needs no action here.
        if (index == 0) views::Application::shared().openURL(OpenSettingsURLString);
    });
}

}  // namespace murvel
