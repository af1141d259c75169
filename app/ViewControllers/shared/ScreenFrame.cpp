/*
 * Builds the common frame of a full-width screen: status plate, title bar with menu button,
 * content area and, on request, a notice strip. Without the strip the content follows the root by
 * autoresizing alone. With it, constraints tie the content's top and height to the strip, and the
 * root corrects the height constraint whenever its own size changes. The notices controller
 * receives the strip, its message, its close button and the constraint that opens it.
 */
#include "ViewControllers/shared/ScreenFrame.h"

#include <algorithm>

#include "shell/JaxoNavigationBar.h"
#include "shell/NoticesController.h"
#include "shell/RightRevealButton.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// The screen's root: keeps the content area filling the height the notice strip leaves below the title bar.
class ScreenFrameRoot : public views::View {
public:
    using views::View::View;
    std::shared_ptr<views::LayoutConstraint>
        contentHeight;  // content.height = root.height - top - strip.height
    // Height taken by the status plate and title bar; make sets it together with contentHeight.
    double top = 0;

    void layoutSubviews() override {
        views::View::layoutSubviews();
        // Before the constraints run, so the strip and the content move in the same layout pass.
        const double fill = bounds().height() - top;
        // Without a notice strip contentHeight is null and nothing happens here. Otherwise the
        // constant follows the root's present height, and it is written only when it differs.
        if (contentHeight && contentHeight->constant() != fill) contentHeight->setConstant(fill);
    }
};

}  // namespace

// The header repeats the bar's height as a number of its own; this stops the build if the two
// drift apart.
static_assert(ScreenFrame::BarHeight == JaxoNavigationBar::Height);

// A safe area of 20 gives 47, the height of the status plate, and one of 59 gives 59.
double ScreenFrame::barTop(const views::View& root) {
    return std::max(StatusPlate, root.safeAreaInsets().top);
}

ScreenFrame ScreenFrame::make(const std::string& title, bool noticeStrip) {
    ScreenFrame frame;
    // The typed pointer is kept beside frame.root because top and contentHeight are set on it
    // further down.
    auto root = std::make_shared<ScreenFrameRoot>(views::Screen::main().bounds());
    frame.root = root;
    frame.root->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    const double width = frame.root->bounds().width();
    auto plate = views::View::create({0, 0, width, StatusPlate});
    plate->setBackgroundColor(Theme::brand());
    plate->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    frame.root->addSubview(plate);
    auto bar = std::make_shared<JaxoNavigationBar>();
    bar->setFrame({0, StatusPlate, width, BarHeight});
    bar->setTitle(title);
    frame.root->addSubview(bar);
    bar->applyLook();
    frame.menuButton = RightRevealButton::create({width - 50, 0, 50, BarHeight});
    bar->addSubview(frame.menuButton);

    const double top = StatusPlate + BarHeight;
    frame.content = views::View::create({0, top, width, frame.root->bounds().height() - top});
    frame.content->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                       views::Autoresizing::FlexibleHeight);
    frame.content->setClipsToBounds(true);
    frame.root->addSubview(frame.content);
    // A frame without a strip leaves notices null, so callers must test it before use.
    if (!noticeStrip) return frame;

    // The notice strip: a plate that the controller opens (height 44) and shuts (height 0).
    auto strip = views::View::create({0, top, width, 0});
    // The plate inside is always 44 high; clipping is what hides it while the strip has height 0.
    strip->setClipsToBounds(true);
    strip->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    auto stripPlate = views::View::create({0, 0, width, NoticeHeight});
    stripPlate->setBackgroundColor(Theme::color(ColorRole::noticeStrip));
    stripPlate->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    strip->addSubview(stripPlate);
    auto message = std::make_shared<views::Label>();
    // Starts at 16 and ends at width - 44, exactly where the close button begins.
    message->setFrame({16, 0, width - 60, NoticeHeight});
    message->setFont(Theme::body());
    message->setTextColor(gfx::Color::white());
    message->setNumberOfLines(2);
    stripPlate->addSubview(message);
    auto close = views::Button::create();
    close->setFrame({width - 44, 0, 44, NoticeHeight});
    close->setTitle("\u2715", views::ControlState::Normal);
    close->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    stripPlate->addSubview(close);
    frame.root->addSubview(strip);
    // Shut unless the controller raises the open constraint above it.
    frame.root->addConstraint(views::LayoutConstraint::create(strip, views::LayoutAttribute::Height, nullptr,
                                                              views::LayoutAttribute::Height, 1, 0));
    // back() is the shut constraint just added, so no other constraint may be added in between.
    // Both heights stay installed, and the one with the higher priority decides.
    frame.root->constraints().back()->setPriority(500);
    auto open = views::LayoutConstraint::create(strip, views::LayoutAttribute::Height, nullptr,
                                                views::LayoutAttribute::Height, 1, NoticeHeight);
    open->setPriority(NoticesController::ShutPriority);
    frame.root->addConstraint(open);
    // The content starts under the strip, so an open notice pushes the list down instead of covering its
    // first rows, and ends at the bottom of the screen either way.
    frame.root->addConstraint(views::LayoutConstraint::create(frame.content, views::LayoutAttribute::Top,
                                                              strip, views::LayoutAttribute::Bottom, 1, 0));
    root->top = top;
    // The multiplier -1 takes the strip's height off the content. In a root 844 high, top is 97
    // and the constant 747: shut, the content runs from 97 for 747; open, it starts at 141 and is
    // 703 high, ending at 844 both times.
    root->contentHeight = views::LayoutConstraint::create(frame.content, views::LayoutAttribute::Height,
                                                          strip, views::LayoutAttribute::Height, -1,
                                                          frame.root->bounds().height() - top);
    frame.root->addConstraint(root->contentHeight);

    frame.notices = NoticesController::create();
    frame.notices->noticeMessage = message;
    frame.notices->noticeConstraint = open;
    frame.notices->closeButtons = {close};
    // The controller is given this button, so a strong capture in the button's action could make
    // the two keep each other alive. Once the controller is gone, a tap does nothing.
    std::weak_ptr<NoticesController> weak = frame.notices;
    close->addTarget(
        [weak](views::Control&) {
            if (auto notices = weak.lock()) notices->closeNotice();
        },
        views::ControlEvent::TouchUpInside);
    frame.notices->setView(strip);
    return frame;
}

}  // namespace murvel
