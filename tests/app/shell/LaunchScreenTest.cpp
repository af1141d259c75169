// The launch screen: attach once per process over a view, the side menu's swipe kept off while it is there,
// the fade on detach and on give-up, the tap stages, and the onboarding transition, all on the manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "ShellFixture.h"
#include "model/CheckPointSupervisor.h"
#include "shell/LaunchScreenExtender.h"
#include "shell/LaunchView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel::test {
namespace {

// The launch screen extender and the checkpoints are singletons that outlive a test, and attaching
// works once per process. Both are therefore reset before and after each test, and the host gives
// the launch view something to cover.
class LaunchScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        extender().resetForTesting();
        CheckPointSupervisor::getSingletonInstance().reset();
        host = std::make_shared<views::ViewController>();
        show(host);
    }
    void TearDown() override {
        extender().resetForTesting();
        CheckPointSupervisor::getSingletonInstance().reset();
        ShellTest::TearDown();
    }
    static LaunchScreenExtender& extender() { return LaunchScreenExtender::getSingletonInstance(); }
    // The default give-up time of 1e9 seconds is far beyond what the tests advance, so the view
    // goes only when a test detaches or resets it.
    std::shared_ptr<LaunchView> attach(double giveUp = 1e9) {
        extender().attachToView(host->view(), giveUp);
        advance(0.02);  // the give-up is scheduled and the animation started
        return extender().launchView();
    }
    bool splashPassed() {
        return CheckPointSupervisor::getSingletonInstance().allCheckPointsReached({"minTimeSplashPassed"});
    }

    std::shared_ptr<views::ViewController> host;
};

TEST_F(LaunchScreenTest, AttachCoversTheViewOnceAndKeepsTheMenuShutUntilTheDetachStarts) {
    ASSERT_TRUE(extender().isFirstTime());
    auto launch = attach();
    ASSERT_TRUE(launch);
    EXPECT_FALSE(extender().isFirstTime());
    EXPECT_EQ(launch->superview(), host->view());
    EXPECT_EQ(launch->frame(), host->view()->frame());
    EXPECT_EQ(launch->layer()->zPosition(), 1000);
    EXPECT_TRUE(KpRevealViewController::swipeToOpenGestureIgnored());
    // The animation runs: the bars are gone, the logo fades in and beats.
    EXPECT_EQ(launch->topBarView()->alpha(), 0);
    EXPECT_EQ(launch->bottomBarView()->alpha(), 0);
    EXPECT_EQ(launch->logoImageView()->alpha(), 1);
    EXPECT_FALSE(launch->logoImageView()->layer()->animationKeys().empty());
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::NotTapped);

    extender().detach();
    EXPECT_TRUE(KpRevealViewController::swipeToOpenGestureIgnored()) << "the detach runs on the main queue";
    advance(0.01);
    EXPECT_FALSE(KpRevealViewController::swipeToOpenGestureIgnored());
    // The alpha is already at its final 0 when the fade begins; the view leaves its superview only
    // when the fade has ended.
    EXPECT_EQ(launch->alpha(), 0);
    EXPECT_EQ(launch->superview(), host->view()) << "still fading";
    // A second detach during the fade changes nothing.
    extender().detach();
    advance(0.3);
    EXPECT_EQ(launch->superview(), nullptr);
    EXPECT_EQ(extender().launchView(), nullptr);
    // There is no launch view any more, so this call must do nothing and leave the swipe switch
    // alone.
    extender().detach();
    advance(1);
    EXPECT_FALSE(KpRevealViewController::swipeToOpenGestureIgnored());
}

TEST_F(LaunchScreenTest, TheGiveUpFadesTheViewOutByItselfAndADetachCancelsIt) {
    auto launch = attach(2);
    // attach() has already spent 0.02 s, so the two checks lie at 1.92 s and 2.02 s, on either
    // side of the 2 s limit.
    advance(1.9);
    EXPECT_EQ(launch->alpha(), 1);
    advance(0.1);
    EXPECT_EQ(launch->alpha(), 0);
    EXPECT_FALSE(KpRevealViewController::swipeToOpenGestureIgnored());
    advance(0.3);
    EXPECT_EQ(launch->superview(), nullptr);

    // Detached before its time, the give-up never touches the swipe switch again.
    extender().resetForTesting();
    // The reset above is what lets the view attach a second time in one process.
    attach(2);
    extender().detach();
    advance(0.5);
    KpRevealViewController::ignoreSwipeToOpenGesture(true);  // as a later launch screen would
    // A give-up that was still pending would fire in this time, at about 2 s after the attach, and
    // turn the switch off; the switch staying on proves it was cancelled.
    advance(3);
    EXPECT_TRUE(KpRevealViewController::swipeToOpenGestureIgnored());
}

TEST_F(LaunchScreenTest, TheFirstTapPassesTheSplashAndTurnsTheWaitLabelIntoAPleaseWaitPill) {
    auto launch = attach();
    auto label = launch->waitLabel();
    const gfx::Rect before = label->frame();
    EXPECT_EQ(label->alpha(), 0);
    EXPECT_FALSE(splashPassed());

    launch->tapToContinueButton()->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_TRUE(splashPassed());
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::TapAnimating);

    advance(0.1);
    const gfx::Rect circle = label->frame();
    // The label shrinks to a circle around its own middle: a label of 200 by 40 would become 40 by
    // 40 with a corner radius of 20, its left edge 80 points further right.
    EXPECT_EQ(circle.width(), before.height());
    EXPECT_EQ(circle.height(), before.height());
    EXPECT_EQ(circle.minY(), before.minY());
    EXPECT_DOUBLE_EQ(circle.midX(), before.midX());
    EXPECT_EQ(label->layer()->cornerRadius(), before.height() / 2);
    EXPECT_EQ(label->layer()->borderWidth(), 0.5);
    EXPECT_EQ(label->alpha(), 1);
    EXPECT_EQ(launch->finalBackgroundColor(), *label->backgroundColor());

    // A tap while the circle animates is ignored.
    launch->tapToContinueButtonTapped();
    EXPECT_EQ(label->frame(), circle);
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::TapAnimating);

    // By 0.7 s after the tap the label has its old frame and the new text, but the stage moves on
    // only when the text colour is done too, checked at 1.15 s. Until then further taps are
    // ignored.
    advance(0.2 + 0.4);
    EXPECT_EQ(label->frame(), before);
    EXPECT_EQ(label->text(), "Please wait");
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::TapAnimating);
    advance(0.45);
    EXPECT_EQ(label->textColor(), gfx::Color::black());
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::Waiting);
}

TEST_F(LaunchScreenTest, ATapWhileWaitingFlashesThePillLightRedAndBack) {
    auto launch = attach();
    launch->tapToContinueButtonTapped();
    // Longer than the 1.15 s in which the first tap's animations are known to end, so the next tap
    // meets the waiting stage.
    advance(1.2);
    ASSERT_EQ(launch->tapAnimationStage(), LaunchView::Waiting);
    auto label = launch->waitLabel();
    // The resting colour is read before the tap, as the view's own background is cleared at once
    // and the flash is shown on the layer.
    const gfx::Color final = launch->finalBackgroundColor();

    launch->tapToContinueButtonTapped();
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::TapAnimating);
    EXPECT_EQ(label->backgroundColor(), gfx::Color::clear());
    advance(0.1);
    EXPECT_EQ(label->layer()->backgroundColor(), gfx::Color(1, 0.5, 0.5, 1));
    // The layer already holds the target colour, so the progress has to be read from the
    // presentation layer: more red and less green than at rest.
    gfx::Color towardsRed = label->layer()->presentation().backgroundColor;
    EXPECT_GT(towardsRed.red, final.red);
    EXPECT_LT(towardsRed.green, final.green);
    advance(0.1);
    EXPECT_EQ(label->layer()->backgroundColor(), final) << "on its way back after 0.15 s";
    // At 0.2 s the layer is set back to the resting colour, yet what is on screen still differs
    // from it. The stage returns to waiting only after this way back has ended.
    EXPECT_NE(label->layer()->presentation().backgroundColor, final);
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::TapAnimating);
    advance(0.5);
    EXPECT_EQ(label->layer()->presentation().backgroundColor, final);
    EXPECT_EQ(launch->tapAnimationStage(), LaunchView::Waiting);
}

TEST_F(LaunchScreenTest, TheOnboardingTransitionGrowsTheSuperEllipseOverTheScreenThenCompletes) {
    auto launch = attach();
    // A fixed frame makes the scale predictable: the 100 point ellipse grows by 9.6 to 960 points,
    // more than the 800 points of height.
    launch->setFrame({0, 0, 390, 800});
    launch->layoutIfNeeded();
    ASSERT_EQ(launch->superEllipseImageView()->bounds().height(), 100);
    EXPECT_DOUBLE_EQ(launch->pinkScale(), 9.6);

    int completions = 0;
    extender().transitionToPink([&] { ++completions; });
    auto ellipse = launch->superEllipseImageView()->layer();
    EXPECT_EQ(ellipse->opacity(), 1);
    ASSERT_TRUE(ellipse->animationForKey("opacity"));
    advance(0.01);
    EXPECT_EQ(launch->tapToContinueButton()->titleForState(views::ControlState::Normal), "");
    // Together with the 0.01 s before, this reaches 0.3 s, where the growth is under way. The next
    // two steps stop at 0.69 s and 0.7 s to pin the completion between them.
    advance(0.29);
    EXPECT_EQ(ellipse->transform(), gfx::Transform3D::makeScale(9.6, 9.6, 1));
    ASSERT_TRUE(ellipse->animationForKey("transform"));
    advance(0.39);
    EXPECT_EQ(completions, 0);
    advance(0.01);
    EXPECT_EQ(completions, 1);

    // Without a launch view, whoever waits for the transition still hears of its end.
    extender().resetForTesting();
    // No time is advanced before the count is checked, so without a view the completion must run
    // within the call itself.
    extender().transitionToPink([&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

}  // namespace
}  // namespace murvel::test
