/*
 * Builds the start-up screen in code, lays it out, and runs its logo animations, its answer to
 * taps and the closing growth of a super-ellipse over the screen. interfaceFile() comes first,
 * since the other methods use the subviews it creates; startAnimation() then puts the tap stage at
 * NotTapped. The first tap brings up a wait label and leads through TapAnimating to Waiting, and
 * each later tap makes the label flash and returns to Waiting. Delayed steps hold the view weakly,
 * so they do not keep a removed launch screen alive.
 */
#include "shell/LaunchView.h"

#include <cmath>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/CheckPointSupervisor.h"
#include "ui/Theme.h"
#include "ui/WiggleAnimation.h"
#include "views/AppNotification.h"
#include "views/BasicAnimation.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// The layout of the interface file, in points.
constexpr double LaunchLogoSide = 120;
constexpr double LaunchEllipseSide = 100;
// Measured from the middle of the view up to the logo's centre; the two BelowLogo distances start
// at the logo's lower edge.
constexpr double LaunchLogoAboveCentre = 40;
constexpr double LaunchWaitWidth = 150;
constexpr double LaunchWaitHeight = 40;
constexpr double LaunchWaitBelowLogo = 76;
constexpr double LaunchNameBelowLogo = 18;
constexpr double LaunchTopBarHeight = 102;    // status plate and top bar of the main screen
constexpr double LaunchBottomBarHeight = 90;  // bottom menu and the safe area below it
constexpr double LaunchTitleBottom = 150;     // the tap title's band above the bottom edge
// The name label has no member of its own, so layoutSubviews() finds it by this tag; another
// subview with the same tag could be moved in its place.
constexpr int NameTag = 1801;

// The super-ellipse of the logo drawn as a path, so that it stays sharp when the transition scales it up
// tenfold (a picture would be enlarged from its own pixels).
class LaunchSuperEllipseView : public views::ImageView {
public:
    LaunchSuperEllipseView() : views::ImageView(std::shared_ptr<gfx::Image>()) {}
    void drawRect(gfx::Context& context, const gfx::Rect&) override {
        const gfx::Rect b = bounds();
        // Maps the unit square to the bounds, so the outline fits any size: with bounds of 100 by
        // 100 at the origin, at(0.91, 0) is the point (91, 0).
        auto at = [&](double u, double v) {
            return gfx::Point{b.minX() + u * b.width(), b.minY() + v * b.height()};
        };
        // A circle would need these at about 0.22 and 0.78. Moving them out to 0.09 and 0.91 pulls
        // each quarter towards its corner: the middle of the first curve lies near (0.90, 0.10)
        // instead of (0.85, 0.15).
        constexpr double near = 0.09, far = 0.91;  // the control points of the logo's outline
        gfx::Path path;
        path.moveTo(at(0.5, 0));
        path.curveTo(at(far, 0), at(1, near), at(1, 0.5));
        path.curveTo(at(1, far), at(far, 1), at(0.5, 1));
        path.curveTo(at(near, 1), at(0, far), at(0, 0.5));
        path.curveTo(at(0, near), at(near, 0), at(0.5, 0));
        path.close();
        context.setFillColor(Theme::color(ColorRole::launchMark));
        context.fillPath(path);
    }
};

}  // namespace

std::shared_ptr<LaunchView> LaunchView::interfaceFile() {
    auto view = std::make_shared<LaunchView>(views::Screen::main().bounds());
    view->setBackgroundColor(Theme::color(ColorRole::screenBackground));

    view->topBarView_ = views::View::create();
    view->bottomBarView_ = views::View::create();
    for (auto* bar : {view->topBarView_.get(), view->bottomBarView_.get()}) {
        bar->setBackgroundColor(Theme::brand());
        bar->setUserInteractionEnabled(false);
    }

    view->superEllipseImageView_ = std::make_shared<LaunchSuperEllipseView>();
    view->superEllipseImageView_->setBackgroundColor(gfx::Color::clear());
    view->superEllipseImageView_->setContentMode(views::ContentMode::Redraw);
    // Hidden until transitionToPink() fades it in; layout and scaling work on it all the same.
    view->superEllipseImageView_->layer()->setOpacity(0);
    view->superEllipseImageView_->setUserInteractionEnabled(false);

    view->logoImageView_ = std::make_shared<views::ImageView>(gfx::Image::imageNamed("splash_screen_logo"));
    view->logoImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    view->logoImageView_->setUserInteractionEnabled(false);

    // The name under the logo, as the static launch image shows it.
    auto name = std::make_shared<views::Label>();
    name->setText("MURVEL");
    name->setFont(Theme::font(Theme::Bold, 20));
    name->setTextColor(Theme::brand());
    name->setTextAlignment(gfx::TextAlignment::center);
    name->setTag(NameTag);
    name->setUserInteractionEnabled(false);
    view->addSubview(name);

    view->waitLabel_ = std::make_shared<views::Label>();
    view->waitLabel_->setBackgroundColor(Theme::color(ColorRole::launchWaitBackground));
    view->waitLabel_->setFont(Theme::font(Theme::Regular, 16));
    view->waitLabel_->setTextAlignment(gfx::TextAlignment::center);
    // Text colour and alpha both start invisible because firstTap() reveals them separately, the
    // shape first and the words last.
    view->waitLabel_->setTextColor(gfx::Color::clear());
    view->waitLabel_->setAlpha(0);
    view->waitLabel_->layer()->setCornerRadius(LaunchWaitHeight / 2);
    view->waitLabel_->setClipsToBounds(true);
    view->waitLabel_->setUserInteractionEnabled(false);

    // The whole screen is the button; its title sits in a band near the bottom.
    view->tapToContinueButton_ = views::Button::create();
    view->tapToContinueButton_->setTitle("Tap to continue", views::ControlState::Normal);
    view->tapToContinueButton_->setTitleColor(Theme::brand().withAlpha(0.55), views::ControlState::Normal);
    view->tapToContinueButton_->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
    // The view owns the button and the button owns this handler, so a strong reference here would
    // form a cycle and the view would never be freed.
    std::weak_ptr<LaunchView> weak = view;
    view->tapToContinueButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->tapToContinueButtonTapped();
        },
        views::ControlEvent::TouchUpInside);

    // Later subviews lie in front. The super-ellipse must follow the bars, logo and wait label to
    // cover them when it grows, and the button comes last so that it takes taps over the whole
    // screen.
    for (const auto& sub : std::initializer_list<std::shared_ptr<views::View>>{
             view->topBarView_, view->bottomBarView_, view->logoImageView_, view->waitLabel_,
             view->superEllipseImageView_, view->tapToContinueButton_})
        view->addSubview(sub);
    // layoutSubviews() uses the subviews without null checks, so this must stay behind their
    // creation.
    view->layoutIfNeeded();
    return view;
}

void LaunchView::layoutSubviews() {
    views::View::layoutSubviews();
    const auto b = bounds();
    topBarView_->setFrame({0, 0, b.width(), LaunchTopBarHeight});
    bottomBarView_->setFrame({0, b.height() - LaunchBottomBarHeight, b.width(), LaunchBottomBarHeight});
    // In a view 400 wide and 800 high the centre is at y = 360 and the logo spans 300 to 420. The
    // name then starts at 438, and the wait label at 496 with its left edge at 125.
    gfx::Point centre{b.width() / 2, b.height() / 2 - LaunchLogoAboveCentre};
    logoImageView_->setBounds({0, 0, LaunchLogoSide, LaunchLogoSide});
    logoImageView_->setCenter(centre);
    // The transition scales the super-ellipse through its transform, so only its bounds and centre are set.
    superEllipseImageView_->setBounds({0, 0, LaunchEllipseSide, LaunchEllipseSide});
    superEllipseImageView_->setCenter(centre);
    if (auto name = viewWithTag(NameTag))
        name->setFrame({0, centre.y + LaunchLogoSide / 2 + LaunchNameBelowLogo, b.width(), 28});
    // From the first tap on, firstTap() animates this frame; a layout pass in between would snap
    // the label to full width.
    if (tapAnimationStage_ == NotTapped)
        waitLabel_->setFrame({(b.width() - LaunchWaitWidth) / 2,
                              centre.y + LaunchLogoSide / 2 + LaunchWaitBelowLogo, LaunchWaitWidth,
                              LaunchWaitHeight});
    tapToContinueButton_->setFrame(b);
    // The insets leave a band for the title: at a height of 800 it runs from 650 to 730. The lower
    // limit of 0 keeps the top inset from turning negative in views under 150 points high.
    tapToContinueButton_->setContentEdgeInsets({std::max(0.0, b.height() - LaunchTitleBottom), 0, 70, 0});
}

// The factor that takes the super-ellipse past the screen's edges. At a height of 800 it is 800 /
// 100 * 1.2 = 9.6, giving a side of 960: 480 points below the centre, where the bottom edge is 440
// away. An ellipse not laid out yet gives 1, which avoids dividing by zero.
double LaunchView::pinkScale() const {
    double ellipse = superEllipseImageView_->bounds().height();
    return ellipse > 0 ? bounds().height() / ellipse * 1.2 : 1;
}

// Starting and stopping.

void LaunchView::startAnimation() {
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // A second start replaces the stored observers instead of adding two more.
    observers_.clear();
    observers_.push_back(center.addObserver(views::AppNotification::WillResignActive, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto me = weak.lock()) me->applicationWillResignActive();
                                            }));
    observers_.push_back(center.addObserver(views::AppNotification::DidBecomeActive, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto me = weak.lock()) me->applicationDidBecomeActive();
                                            }));
    WiggleAnimation::startHeartbeatAnimation(*logoImageView_);
    tapAnimationStage_ = NotTapped;
    fadeInLogo();
}

// Only the logo is brought back by the animation; both bars are left transparent.
void LaunchView::fadeInLogo() {
    logoImageView_->setAlpha(0);
    topBarView_->setAlpha(0);
    bottomBarView_->setAlpha(0);
    auto logo = logoImageView_;
    views::View::animate(0.3, [logo] { logo->setAlpha(1); });
}

void LaunchView::applicationWillResignActive() {
    layer()->removeAllAnimations();
}

// The tap stage and the wait label are left alone, so a tap sequence keeps its place across an
// interruption.
void LaunchView::applicationDidBecomeActive() {
    WiggleAnimation::startHeartbeatAnimation(*logoImageView_);
}

// Tapping.

void LaunchView::tapToContinueButtonTapped() {
    // Taps that arrive during TapAnimating are dropped, not remembered, so two label animations
    // never overlap through tapping.
    switch (tapAnimationStage_) {
        case NotTapped:
            firstTap();
            break;
        case Waiting:
            tapWhileWaiting();
            break;
        default:
            break;  // an animation runs
    }
}

// The stage changes before the 0.1 s delay, so a quick second tap cannot start the sequence twice.
// The check point is reported at the tap itself and does not wait for the animation. Waiting is
// reached about 1.1 s later: 0.1 delay, 0.2 appearing, 0.4 widening and 0.4 for the text.
void LaunchView::firstTap() {
    tapAnimationStage_ = TapAnimating;
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("minTimeSplashPassed");
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(0.1, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto label = me->waitLabel_;
        const gfx::Rect before = label->frame();
        const double side = before.height();
        // Shrinks the label to a circle about its own middle, from which it later widens back to
        // `before`: a frame of (125, 496, 150, 40) becomes (180, 496, 40, 40) with radius 20.
        label->setFrame({before.midX() - side / 2, before.minY(), side, side});
        label->layer()->setCornerRadius(side / 2);
        label->setText("");
        label->layer()->setBorderColor(gfx::Color::gray().withAlpha(0.5));
        label->layer()->setBorderWidth(0.5);
        // Kept now because tapWhileWaiting() clears the label's own background; read there on a
        // second flash, it would give clear.
        me->finalBackgroundColor_ = label->backgroundColor().value_or(gfx::Color::clear());
        views::View::animate(
            0.2, [label] { label->setAlpha(1); },
            [weak, label, before](bool) {
                views::View::animate(
                    0.4, [label, before] { label->setFrame(before); },
                    [weak, label](bool) {
                        // The words go in while invisible, so the cross-dissolve has only their
                        // colour to bring up.
                        label->setTextColor(gfx::Color::clear());
                        label->setText("Please wait");
                        views::View::transition(label, 0.4, views::AnimationOption::TransitionCrossDissolve,
                                                [label] { label->setTextColor(gfx::Color::black()); });
                        // The text colour is no layer value: the wait is timed, not left to the transition's
                        // end.
                        base::DispatchQueue::main()->asyncAfter(0.4, [weak] {
                            if (auto me = weak.lock()) me->tapAnimationStage_ = Waiting;
                        });
                    });
            });
    });
}

void LaunchView::tapWhileWaiting() {
    tapAnimationStage_ = TapAnimating;
    auto label = waitLabel_;
    // The flash animates the layer's colour, so the label's own is cleared first and the layer
    // then takes over the kept colour; the label should look unchanged until the flash begins.
    label->setBackgroundColor(gfx::Color::clear());
    label->layer()->setBackgroundColor(finalBackgroundColor_);
    auto weak = base::weakSelf(this);
    const gfx::Color flash = Theme::color(ColorRole::launchWaitFlash);
    // Up in 0.15 s and back in 0.5 s, so further taps are ignored for about 0.65 s.
    views::View::animate(
        0.15, [label, flash] { label->layer()->setBackgroundColor(flash); },
        [weak, label](bool) {
            auto me = weak.lock();
            if (!me) return;
            const gfx::Color back = me->finalBackgroundColor_;
            views::View::animate(
                0.5, [label, back] { label->layer()->setBackgroundColor(back); },
                [weak](bool) {
                    if (auto me = weak.lock()) me->tapAnimationStage_ = Waiting;
                });
        });
}

// The onboarding transition.

void LaunchView::transitionToPink(std::function<void()> completion) {
    // The steps are timed from this call and not chained: the fade fills 0 to 0.3 s, the growth
    // 0.3 to 0.7 s, and `completion` is due at 0.7 s. A changed duration needs the later delays
    // changed with it.
    auto weak = base::weakSelf(this);
    auto& main = *base::DispatchQueue::main();
    main.asyncAfter(0.01, [weak] {
        if (auto me = weak.lock()) me->tapToContinueButton_->setTitle("", views::ControlState::Normal);
    });

    auto ellipse = superEllipseImageView_->layer();
    auto fade = views::BasicAnimation::withKeyPath("opacity");
    fade->fromValue = 0.0;
    fade->toValue = 1.0;
    fade->duration = 0.3;
    ellipse->addAnimation(fade, "opacity");
    // The animation only covers the change while it runs, so the layer must hold the final value
    // too or the shape would vanish at the end. Setting it without animation keeps an implicit one
    // from competing with the fade.
    views::View::performWithoutAnimation([&] { ellipse->setOpacity(1); });

    main.asyncAfter(0.3, [weak] {
        auto me = weak.lock();
        if (!me) return;
        // Worked out when the growth starts, so a change of size during the fade is taken into
        // account.
        const double s = me->pinkScale();
        auto layer = me->superEllipseImageView_->layer();
        auto grow = views::BasicAnimation::withKeyPath("transform");
        grow->fromValue = gfx::Transform3D::identity();
        grow->toValue = gfx::Transform3D::makeScale(s, s, 1);
        grow->duration = 0.4;
        layer->addAnimation(grow, "transform");
        // As with the opacity, the final scale is stored in the layer so that the shape does not
        // spring back to its small size.
        views::View::performWithoutAnimation(
            [&] { layer->setTransform(gfx::Transform3D::makeScale(s, s, 1)); });
    });
    // This holds no reference to the view and does not depend on the animations finishing, so
    // `completion` still runs if the launch view has gone by then.
    main.asyncAfter(0.7, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

}  // namespace murvel
