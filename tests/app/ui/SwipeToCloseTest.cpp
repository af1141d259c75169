// Portrait base and swipe-to-close: drags, the release threshold, the fade-view variants and cancels.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/SwipeToCloseViewController.h"
#include "views/ImageView.h"
#include "views/PanGestureRecognizer.h"
#include "views/PropertyAnimator.h"
#include "views/VisualEffectView.h"

namespace murvel {
namespace {

// Selects what Popup hands out as its fade view: nothing, its own view, the box that is swiped, or
// a background that is either a blur or a plain colour.
enum class Fade { None, OwnView, Box, Blur, Plain };

// A popup with a background and a box in front of it. Tests set its fields before it is presented,
// since viewDidLoad builds the views from them.
struct Popup : SwipeToCloseViewController {
    Fade fade = Fade::OwnView;
    bool nameSwipeView = true;
    int done = 0;
    std::shared_ptr<views::View> box;
    std::shared_ptr<views::View> background;

    void viewDidLoad() override {
        if (fade == Fade::Blur) {
            background = views::VisualEffectView::create(views::BlurEffect{views::BlurEffectStyle::Light});
        } else {
            background = views::View::create();
            background->setBackgroundColor(gfx::Color(0, 0, 0, 0.5));
        }
        background->setFrame(view()->bounds());
        view()->addSubview(background);
        // A test may have put its own box here already, such as an image view; it is then kept and
        // merely given the frame.
        if (!box) {
            box = views::View::create();
            box->setBackgroundColor(gfx::Color(1, 1, 1, 1));
        }
        // The box's centre is (195, 422), the point where grab() touches down.
        box->setFrame({95, 322, 200, 200});
        view()->addSubview(box);
        // The base set-up comes last because the hooks below return views that must exist by then.
        // Without a fade view it installs no pan.
        SwipeToCloseViewController::viewDidLoad();
    }
    std::shared_ptr<views::View> swipeToCloseFadeView() override {
        switch (fade) {
            case Fade::None:
                return nullptr;
            case Fade::OwnView:
                return view();
            case Fade::Box:
                return box;
            case Fade::Blur:
            case Fade::Plain:
                return background;
        }
        return nullptr;
    }
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return nameSwipeView ? box : nullptr; }
    // Counts the call and does not pass it to the base, which would dismiss the popup. The popup
    // stays presented, so tests can look at it after a close and dismiss it themselves.
    void swipeToCloseDone() override { ++done; }
};

class SwipeToCloseTest : public test::UiTest {
protected:
    std::shared_ptr<Popup> show(Fade fade) {
        auto popup = std::make_shared<Popup>();
        popup->fade = fade;
        popup->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
        root->present(popup, false);
        return popup;
    }
    // Takes hold of the box and moves it 10 points past the pan's start, then `dy` further down.
    std::shared_ptr<views::Touch> grab(double dy) {
        auto touch = driver.touchDown({195, 422});
        // This first move starts the pan and is not part of its distance: after grab(100) the
        // finger is at y 532 but the snapshot's centre is at 422 + 100 = 522.
        driver.touchMove(touch, {195, 432});
        driver.touchMove(touch, {195, 432 + dy}, 0.2);
        return touch;
    }
};

TEST_F(SwipeToCloseTest, PortraitBaseAnswers) {
    Popup popup;
    EXPECT_EQ(popup.preferredStatusBarStyle(), views::StatusBarStyle::LightContent);
    EXPECT_EQ(popup.supportedInterfaceOrientations(), views::InterfaceOrientationMask::Portrait);
    EXPECT_FALSE(popup.shouldAutorotate());
}

TEST_F(SwipeToCloseTest, WithoutFadeViewThereIsNoPan) {
    auto popup = show(Fade::None);
    EXPECT_TRUE(popup->view()->gestureRecognizers().empty());
    // Switching the swipe on later must not help either, as there is no pan to switch on.
    popup->enableSwipeToClose(true);
    auto t = grab(100);
    EXPECT_FALSE(popup->panningInProgress());
    EXPECT_FALSE(popup->box->isHidden());
    driver.touchUp(t);
}

TEST_F(SwipeToCloseTest, NoSwipeViewOrDisabledIgnoresTheWholePan) {
    for (bool disabled : {false, true}) {
        auto popup = show(Fade::OwnView);
        // Each pass tests one reason alone: first the swipe is enabled but there is no swipe view,
        // then there is a swipe view but the swipe is disabled.
        popup->nameSwipeView = disabled;
        if (disabled) popup->enableSwipeToClose(false);
        auto t = grab(300);
        EXPECT_FALSE(popup->panningInProgress());
        EXPECT_EQ(popup->clonedSwipeView(), nullptr);
        EXPECT_EQ(popup->view()->alpha(), 1);
        driver.touchUp(t, 0.01);  // a fast release: still nothing
        advance(1);
        EXPECT_EQ(popup->done, 0);
        root->dismiss(false);
    }
}

// The alpha is 1 less the vertical distance over 400, whatever the direction, and does not go
// below 0. The box itself is hidden while its snapshot follows the finger.
TEST_F(SwipeToCloseTest, DragMovesASnapshotAndFadesTheBackground) {
    auto popup = show(Fade::Plain);
    auto t = grab(100);
    ASSERT_TRUE(popup->panningInProgress());
    auto snapshot = popup->clonedSwipeView();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(popup->box->isHidden());
    EXPECT_EQ(snapshot->superview(), popup->view());
    EXPECT_EQ(snapshot->contentMode(), views::ContentMode::ScaleAspectFit);
    ASSERT_TRUE(snapshot->image());
    EXPECT_EQ(snapshot->image()->size(), (gfx::Size{200, 200}));
    EXPECT_EQ(popup->swipeViewCenter(), (gfx::Point{195, 422}));
    EXPECT_EQ(snapshot->center(), (gfx::Point{195, 522}));
    EXPECT_DOUBLE_EQ(popup->background->alpha(), 0.75);  // 100 / 400
    // Sideways moves follow the finger but do not fade.
    driver.touchMove(t, {255, 432 + 100});
    EXPECT_EQ(snapshot->center(), (gfx::Point{255, 522}));
    EXPECT_DOUBLE_EQ(popup->background->alpha(), 0.75);
    driver.touchMove(t, {195, 432 + 500});
    EXPECT_EQ(popup->background->alpha(), 0);  // capped at fully faded
    // The finger is now 100 points above the pan's start, so the distance is -100 and its size
    // gives the same 0.75.
    driver.touchMove(t, {195, 432 - 100});
    EXPECT_DOUBLE_EQ(popup->background->alpha(), 0.75);  // upwards fades the same
    popup->panningEndedWithVelocity(0);
}

// The velocity is handed over directly, as a simulated release could not be relied on to hit
// exactly 1000. The sign does not matter, and 1000 itself still bounces back.
TEST_F(SwipeToCloseTest, ReleaseThresholdIsStrictlyAboveAThousand) {
    struct Case {
        double velocity;
        bool closes;
    } cases[] = {{1000, false}, {-1000, false}, {1000.1, true}, {-1000.1, true}, {0, false}};
    for (auto& c : cases) {
        auto popup = show(Fade::Plain);
        auto t = grab(100);
        // Held here so that its removal from the view tree can be checked after the animation has
        // ended.
        auto snapshot = popup->clonedSwipeView();
        popup->panningEndedWithVelocity(c.velocity);
        advance(1);
        EXPECT_EQ(popup->done, c.closes ? 1 : 0) << c.velocity;
        EXPECT_EQ(popup->box->isHidden(), c.closes) << c.velocity;
        EXPECT_EQ(snapshot->superview(), nullptr);
        EXPECT_EQ(popup->background->alpha(), c.closes ? 0 : 1);
        EXPECT_FALSE(popup->panningInProgress());
        // The pan was ended by a direct call while the touch was still down, so the touch is given
        // up before the next pass starts its own.
        driver.touchCancel(t);
        root->dismiss(false);
    }
}

TEST_F(SwipeToCloseTest, ClosingAnimationsDownAndUp) {
    // Down: the fall starts at once and lasts 0.5 s.
    auto popup = show(Fade::Plain);
    auto touch = grab(100);
    popup->panningEndedWithVelocity(1500);
    auto snapshot = popup->clonedSwipeView();
    EXPECT_TRUE(popup->panningInProgress());  // until the fall has ended
    // The fall takes the snapshot's centre from 522 to the screen's lower edge at 844 and then its
    // height of 200 further: 322 + 200 = 522 points down, shrunk to 0.3 and turned by 120 degrees.
    gfx::AffineTransform fallen = gfx::AffineTransform::identity()
                                      .translated(0, 844 - 522 + 200)
                                      .scaled(0.3, 0.3)
                                      .rotated(2 * 3.14159265358979323846 / 3);
    // The transform holds its final value as soon as the animation starts, so it can be compared
    // without waiting.
    auto t = snapshot->transform();
    EXPECT_NEAR(t.a, fallen.a, 1e-9);
    EXPECT_NEAR(t.ty, fallen.ty, 1e-9);
    // The two steps lie on either side of the 0.5 s end: not done at 0.49 s, done at 0.51 s.
    advance(0.49);
    EXPECT_EQ(popup->done, 0);
    advance(0.02);
    EXPECT_EQ(popup->done, 1);
    EXPECT_FALSE(popup->panningInProgress());
    driver.touchCancel(touch);
    root->dismiss(false);

    // Up: a lift of 70 points in 0.15 s, then the fall from there.
    popup = show(Fade::Plain);
    // Dragging up by 100 puts the snapshot's centre at 322, which is why the fall below is
    // measured from 322.
    grab(-100);
    popup->panningEndedWithVelocity(-1500);
    snapshot = popup->clonedSwipeView();
    EXPECT_EQ(snapshot->transform(), gfx::AffineTransform::makeTranslation(0, -70));
    advance(0.16);
    // At 0.16 s the lift is over and the fall has set its own target: -70 + 722 = 652.
    EXPECT_NEAR(snapshot->transform().ty, -70 + (844 - 322 + 200), 1e-9);
    // Lift and fall together last 0.15 + 0.5 = 0.65 s, so the checks at 0.61 s and 0.66 s enclose
    // the end.
    advance(0.45);
    EXPECT_EQ(popup->done, 0);
    advance(0.05);
    EXPECT_EQ(popup->done, 1);
}

// Uses real touches from start to release and leaves swipeToCloseDone to the base class, whose
// answer is to dismiss the controller.
TEST_F(SwipeToCloseTest, FastRealFlingClosesAndBaseDismisses) {
    struct Plain : SwipeToCloseViewController {
        std::shared_ptr<views::View> box = views::View::create({95, 322, 200, 200});
        void viewDidLoad() override {
            view()->addSubview(box);
            SwipeToCloseViewController::viewDidLoad();
        }
        std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }
        std::shared_ptr<views::View> swipeToCloseSwipeView() override { return box; }
    };
    auto popup = std::make_shared<Plain>();
    popup->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    root->present(popup, false);
    auto t = driver.touchDown({195, 422});
    for (int i = 1; i <= 6; ++i) driver.touchMove(t, {195, 422 + 40.0 * i});  // 2400 points/s
    // Released with no delay after the last move, so that the pan still has the speed of the
    // moves, well above 1000.
    driver.touchUp(t, 0);
    // Longer than the 0.5 s fall, after which the dismissal takes place.
    advance(0.6);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(SwipeToCloseTest, CancelledPanBouncesBack) {
    auto popup = show(Fade::Plain);
    auto t = grab(150);
    auto snapshot = popup->clonedSwipeView();
    driver.touchCancel(t);
    // The drag counts as over at once, although the box stays hidden until the snapshot has sprung
    // back into its place.
    EXPECT_FALSE(popup->panningInProgress());
    EXPECT_TRUE(popup->box->isHidden());  // until the spring ends
    EXPECT_EQ(snapshot->center(), popup->swipeViewCenter());
    EXPECT_EQ(popup->background->alpha(), 1);
    advance(0.71);
    EXPECT_FALSE(popup->box->isHidden());
    EXPECT_EQ(snapshot->superview(), nullptr);
    EXPECT_EQ(popup->done, 0);
}

TEST_F(SwipeToCloseTest, FadeViewVariants) {
    // The controller's own view fades: the snapshot lives above it, at full opacity.
    auto own = show(Fade::OwnView);
    auto t = grab(200);
    // Inside the fading view the snapshot would fade along with it, so it is placed beside that
    // view in the common superview.
    EXPECT_EQ(own->clonedSwipeView()->superview(), own->view()->superview());
    EXPECT_DOUBLE_EQ(own->view()->alpha(), 0.5);
    EXPECT_EQ(own->clonedSwipeView()->alpha(), 1);
    own->panningEndedWithVelocity(0);
    driver.touchCancel(t);
    advance(1);
    root->dismiss(false);

    // The box itself fades: the snapshot fades, at a third of the rate.
    auto box = show(Fade::Box);
    t = grab(300);
    // The box is hidden during the drag, so the snapshot takes over as the fade view. Its alpha is
    // 1 - 300 / 1200 = 0.75, and the box keeps its alpha of 1.
    EXPECT_EQ(box->fadeView(), box->clonedSwipeView());
    EXPECT_DOUBLE_EQ(box->clonedSwipeView()->alpha(), 0.75);
    EXPECT_EQ(box->box->alpha(), 1);
    box->panningEndedWithVelocity(0);
    driver.touchCancel(t);
    advance(1);
    root->dismiss(false);

    // A blur keeps its alpha; the drag scrubs the blur away and a bounce-back brings it back.
    auto blur = show(Fade::Blur);
    auto effect = std::static_pointer_cast<views::VisualEffectView>(blur->background);
    t = grab(200);
    ASSERT_TRUE(blur->animator());
    EXPECT_EQ(blur->blurView(), effect);
    // The drag distance sets the animator's progress directly: 200 / 400 = 0.5.
    EXPECT_DOUBLE_EQ(blur->animator()->fractionComplete(), 0.5);
    EXPECT_EQ(effect->alpha(), 1);
    EXPECT_LT(effect->effectAmount(), 1);
    blur->panningEndedWithVelocity(0);
    advance(1);
    EXPECT_EQ(effect->alpha(), 1);
    EXPECT_NEAR(effect->effectAmount(), 1, 1e-9);
    driver.touchCancel(t);

    // ... and a close finishes it.
    t = grab(200);
    blur->panningEndedWithVelocity(2000);
    advance(1);
    EXPECT_EQ(blur->done, 1);
    EXPECT_NEAR(effect->effectAmount(), 0, 1e-9);
    driver.touchCancel(t);
}

TEST_F(SwipeToCloseTest, ImageViewIsCopiedFromItsImage) {
    auto popup = std::make_shared<Popup>();
    auto picture = gfx::Image::create(8, 4);
    // Set before presenting, so viewDidLoad finds a box and does not create a plain one.
    popup->box = std::make_shared<views::ImageView>(picture);
    popup->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    root->present(popup, false);
    grab(50);
    // The snapshot must share the very picture of the image view, 8 by 4, and not hold a 200 by
    // 200 rendering of the box. Its frame is still the box's, moved down by the 50 points dragged.
    EXPECT_EQ(popup->clonedSwipeView()->image(), picture);
    EXPECT_EQ(popup->clonedSwipeView()->frame(), (gfx::Rect{95, 322 + 50, 200, 200}));
    popup->panningEndedWithVelocity(0);
}

}  // namespace
}  // namespace murvel
