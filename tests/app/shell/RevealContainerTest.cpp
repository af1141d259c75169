// The reveal container: front locations, moves with the children's appearance calls, toggles, the queue of
// animated operations, child replacement, loading, and the lookup of the enclosing container.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "shell/ContainerSegues.h"
#include "shell/KpRevealView.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

// Puts a KpRevealViewController with recording children into a window, moves it, steps the manual
// clock and compares positions, frames and a journal. The children and the delegate write into
// that one journal, so an expected list also checks how appearance calls interleave with the
// delegate's callbacks. take() returns the lines and empties the journal, so an expectation covers
// only what happened since the previous take(). Moves without animation finish inside the call;
// animated ones need advance() before their closing callbacks arrive. The last test builds two
// nested containers from plain controllers instead.
class RevealTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        rear = std::make_shared<RecordingController>("rear", journal);
        front = std::make_shared<RecordingController>("front", journal);
        right = std::make_shared<RecordingController>("right", journal);
        container = std::make_shared<KpRevealViewController>(rear, front);
        container->setRightViewController(right);
        recorder = std::make_shared<RecordingRevealDelegate>(journal);
        container->delegate = recorder;
        show(container);
        // Drops what showing the container logged, so that a test's first take() holds only its
        // own calls.
        take();
    }
    // Measured from home at 0: positive when the front has slid right, negative when it has slid
    // left.
    double frontX() const { return container->revealView()->frontView()->frame().origin.x; }

    std::shared_ptr<RecordingController> rear, front, right;
    std::shared_ptr<KpRevealViewController> container;
    std::shared_ptr<RecordingRevealDelegate> recorder;
};

TEST_F(RevealTest, FrontLocationsOfEveryPosition) {
    auto* view = container->revealView();
    // The two sides mirror each other. The far and gone positions share a location, 320, so a
    // location alone cannot tell them apart; what differs is that a gone position also removes the
    // front.
    const std::pair<int, double> defaults[] = {
        {KpFrontLeftGone, -320}, {KpFrontLeftFar, -320}, {KpFrontLeft, -260},    {KpFrontHome, 0},
        {KpFrontRight, 260},     {KpFrontRightFar, 320}, {KpFrontRightGone, 320}};
    for (auto [position, x] : defaults) EXPECT_EQ(view->frontLocationForPosition(position), x) << position;
    // A negative width counts back from the container's width (390 here).
    container->rearViewRevealWidth = -60;
    // 390 - 60 = 330. The far position stays 60 beyond it, as with the default widths (320 - 260),
    // which gives 390.
    EXPECT_EQ(view->frontLocationForPosition(KpFrontRight), 330);
    EXPECT_EQ(view->frontLocationForPosition(KpFrontRightFar), 390);
}

TEST_F(RevealTest, OpeningAndClosingTheRearDeploysItAndCallsItsAppearance) {
    container->setFrontViewPosition(KpFrontRight, true);
    // Both appearance calls of the rear come before willMove and inside the call, even though the
    // move is animated; only didMove waits for the clock.
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will+", "rear did+", "willMove 4"}));
    EXPECT_EQ(container->frontViewPosition(), KpFrontRight);
    ASSERT_TRUE(container->revealView()->rearView());
    // The rear is laid out 320 wide, up to the far position, although this position uncovers only
    // 260 of it.
    EXPECT_EQ(container->revealView()->rearView()->frame(), (gfx::Rect{0, 0, 320, 844}));
    EXPECT_EQ(frontX(), 260);  // the model value at once; the spring animates what is drawn
    advance(0.3);
    EXPECT_EQ(take(), std::vector<std::string>{"didMove 4"});

    container->setFrontViewPosition(KpFrontHome, true);
    EXPECT_EQ(take(), std::vector<std::string>{"willMove 3"});
    EXPECT_TRUE(container->revealView()->rearView());  // the rear stays until the slide has ended
    advance(0.3);
    // Closing reverses the order: the rear's disappearance is reported after the slide, but still
    // before didMove.
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will-", "rear did-", "didMove 3"}));
    EXPECT_FALSE(container->revealView()->rearView());
    EXPECT_EQ(frontX(), 0);
}

TEST_F(RevealTest, GonePositionsRemoveTheFrontAfterTheMoveAndBringItBack) {
    container->setFrontViewPosition(KpFrontRightGone, false);
    // The front leaves between willMove and didMove, once the rear has appeared. Without animation
    // the whole sequence is complete when the call returns.
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will+", "rear did+", "willMove 6", "front will-",
                                                "front did-", "didMove 6"}));
    EXPECT_EQ(container->revealView()->frontShadowPath(), gfx::Rect{});
    container->setFrontViewPosition(KpFrontLeft, false);
    // A jump from one side to the other has both side children deployed for a while: the right one
    // appears before the move, the front returns after willMove, and the rear leaves last, just
    // before didMove.
    EXPECT_EQ(take(), (std::vector<std::string>{"right will+", "right did+", "willMove 2", "front will+",
                                                "front did+", "rear will-", "rear did-", "didMove 2"}));
    EXPECT_EQ(frontX(), -260);
    // The path starts at 0 although the front stands at -260, so it is given in the front's own
    // coordinates.
    EXPECT_EQ(container->revealView()->frontShadowPath(), (gfx::Rect{0, 0, 390, 844}));
}

TEST_F(RevealTest, TogglesCountEveryPositionUpToHomeAsClosed) {
    struct Case {
        int from;
        bool right;
        int expected;
    };
    // The rear toggle opens to KpFrontRight from home or anything left of it, and otherwise closes
    // to home; the right toggle is its mirror image. So KpFrontLeft goes straight to KpFrontRight,
    // while the right toggle brings KpFrontLeftFar home.
    const Case cases[] = {{KpFrontLeft, false, KpFrontRight},    {KpFrontHome, false, KpFrontRight},
                          {KpFrontRightFar, false, KpFrontHome}, {KpFrontRightGone, false, KpFrontHome},
                          {KpFrontRight, true, KpFrontLeft},     {KpFrontLeftFar, true, KpFrontHome}};
    for (const auto& c : cases) {
        // Sets the start afresh, so no case depends on where the one before it ended.
        container->setFrontViewPosition(c.from, false);
        if (c.right) {
            container->rightRevealToggleAnimated(false);
        } else {
            container->revealToggleAnimated(false);
        }
        EXPECT_EQ(container->frontViewPosition(), c.expected) << c.from << (c.right ? " right" : " rear");
    }
}

TEST_F(RevealTest, AMoveTowardsASideWithoutAChildStaysHome) {
    container->setRightViewController(nullptr);
    take();
    container->setFrontViewPosition(KpFrontLeft, false);
    EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
    // The container was home already, so the refused move does not even reach the delegate.
    EXPECT_EQ(take(), std::vector<std::string>{});
}

TEST_F(RevealTest, AnimatedOperationsRunOneAfterAnotherInOrder) {
    auto next = std::make_shared<RecordingController>("next", journal);
    container->revealToggleAnimated(true);
    container->setFrontViewController(next, true);
    container->revealToggleAnimated(true);  // still reads the position the first move set
    // The running operation counts too: the first move, the replacement and the second move.
    EXPECT_EQ(container->queuedOperationCount(), 3u);
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will+", "rear did+", "willMove 4"}));
    advance(0.3);
    // The end of one operation starts the next in the same step, so didMove and willAdd come out
    // of a single advance().
    EXPECT_EQ(take(), (std::vector<std::string>{"didMove 4", "willAdd 2", "next will+", "next did+"}));
    advance(0.25);  // the default cross-fade
    // The old front is reported gone only when the fade has ended. The second toggle then moves to
    // 3, home, because it was asked for while the position was already 4.
    EXPECT_EQ(take(), (std::vector<std::string>{"front will-", "front did-", "didAdd 2", "willMove 3"}));
    advance(0.3);
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will-", "rear did-", "didMove 3"}));
    EXPECT_FALSE(container->hasQueuedOperations());
    EXPECT_EQ(container->frontViewController(), next);
    EXPECT_EQ(next->view()->superview(), container->revealView()->frontView());
}

TEST_F(RevealTest, PushWhileOpenSlidesAsideSwapsAndComesHome) {
    container->setFrontViewPosition(KpFrontRight, false);
    take();
    auto next = std::make_shared<RecordingController>("next", journal);
    container->pushFrontViewController(next, true);
    EXPECT_EQ(take(), std::vector<std::string>{"willMove 5"});
    advance(0.3);  // the spring lasts the toggle duration; 0.24 s only sets its speed
    // The swap itself is not animated here: all its callbacks fall into the step that ends the
    // first slide, with no wait for a cross-fade, and the slide home begins at once.
    EXPECT_EQ(take(), (std::vector<std::string>{"didMove 5", "willAdd 2", "next will+", "next did+",
                                                "front will-", "front did-", "didAdd 2", "willMove 3"}));
    advance(0.3);
    EXPECT_EQ(take(), (std::vector<std::string>{"rear will-", "rear did-", "didMove 3"}));
    EXPECT_EQ(container->frontViewController(), next);
}

TEST_F(RevealTest, ReplacingAChildWithItselfStillTellsTheDelegateAndAdvances) {
    container->setFrontViewController(front, true);
    // No appearance calls are expected, as the child neither comes nor goes, yet the operation
    // still takes the full cross-fade before didAdd.
    EXPECT_EQ(take(), (std::vector<std::string>{"willAdd 2"}));
    advance(0.25);
    EXPECT_EQ(take(), (std::vector<std::string>{"didAdd 2"}));
    EXPECT_FALSE(container->hasQueuedOperations());
    // Taking out the old child must not detach the view, since old and new are the same.
    EXPECT_EQ(front->view()->superview(), container->revealView()->frontView());
}

TEST_F(RevealTest, APositionSetBeforeLoadingIsWhereTheViewStarts) {
    auto fresh =
        std::make_shared<KpRevealViewController>(std::make_shared<RecordingController>("r", journal),
                                                 std::make_shared<RecordingController>("f", journal));
    auto silent = std::make_shared<RecordingRevealDelegate>(journal);
    fresh->delegate = silent;
    // Animation is asked for, but with no view loaded there is nothing to animate: the position
    // changes at once, no callback is made and nothing is queued.
    fresh->setFrontViewPosition(KpFrontRight, true);
    EXPECT_EQ(fresh->frontViewPosition(), KpFrontRight);
    EXPECT_EQ(take(), std::vector<std::string>{});
    show(fresh);
    // Reached without advancing the clock, so loading places the front there directly instead of
    // sliding it.
    EXPECT_EQ(fresh->revealView()->frontView()->frame().origin.x, 260);
    EXPECT_TRUE(fresh->revealView()->rearView());
    EXPECT_FALSE(fresh->hasQueuedOperations());
}

// The front's shadow falls beside it, onto the side child that it uncovers; its settings apply at once.
TEST_F(RevealTest, TheFrontCastsItsShadowBesideItself) {
    // With both children white, a darker pixel can only come from the shadow.
    rear->view()->setBackgroundColor(gfx::Color::white());
    front->view()->setBackgroundColor(gfx::Color::white());
    container->setFrontViewPosition(KpFrontRight, false);
    window->layoutIfNeeded();
    // Takes a new snapshot on each call, so a changed setting shows in the next reading. The x
    // values compare directly with the front's location, and row 400 lies well inside the window's
    // height of 844.
    auto redAt = [&](int x) { return views::Renderer::snapshot(*window, 1, true)->pixelAt(x, 400).red; };
    // The front's edge is at 260; the shadow's radius is 2.5 points.
    EXPECT_LT(redAt(259), 0.7);
    // 15 points from the edge, six times the radius, where no shadow is left.
    EXPECT_GT(redAt(245), 0.98);
    EXPECT_GT(redAt(300), 0.98);  // under the front: its own content
    // Dragged, the shadow goes with it.
    container->revealView()->dragFrontViewToXLocation(200);
    EXPECT_LT(redAt(199), 0.7);
    // This pixel was in shadow before; with the edge now at 200 it lies under the front and is
    // white again.
    EXPECT_GT(redAt(259), 0.98);
    container->setFrontViewShadowOpacity(0);
    EXPECT_TRUE(container->revealView()->frontEdgeShadow(true)->isHidden());
    EXPECT_GT(redAt(199), 0.98);
    container->setFrontViewShadowOpacity(1);
    EXPECT_LT(redAt(199), 0.7);
}

TEST_F(RevealTest, SettingsThatApplyAtOnce) {
    container->setClipsViewsToBounds(true);
    EXPECT_TRUE(container->revealView()->clipsToBounds());
}

TEST_F(RevealTest, RotationLockAndStatusBarFollowTheChildInView) {
    EXPECT_EQ(container->supportedInterfaceOrientations(), views::InterfaceOrientationMask::Portrait);
    KpRevealViewController::allowDeviceRotation(true);
    EXPECT_TRUE(container->shouldAutorotate());
    // Starts from landscape, so that the return to portrait below can only come from switching
    // rotation off.
    views::Application::shared().setStatusBarOrientation(views::InterfaceOrientation::LandscapeLeft);
    KpRevealViewController::allowDeviceRotation(false);
    EXPECT_FALSE(container->shouldAutorotate());
    EXPECT_EQ(views::Application::shared().statusBarOrientation(), views::InterfaceOrientation::Portrait);

    EXPECT_EQ(container->childViewControllerForStatusBar(), front.get());
    container->setFrontViewPosition(KpFrontRight, false);
    EXPECT_EQ(container->childViewControllerForStatusBar(), rear.get());
    container->setFrontViewPosition(KpFrontLeft, false);
    EXPECT_EQ(container->childViewControllerForStatusBar(), right.get());
}

TEST_F(RevealTest, RevealViewControllerIsTheEnclosingContainer) {
    auto inner = std::make_shared<KpRevealViewController>(nullptr, std::make_shared<views::ViewController>());
    container->setFrontViewController(inner);
    // The search begins above the controller it is given: the inner container finds the outer one
    // and not itself, its own child finds the inner one, and the outermost finds none.
    EXPECT_EQ(revealViewController(inner.get()), container.get());
    EXPECT_EQ(revealViewController(inner->frontViewController().get()), inner.get());
    EXPECT_EQ(revealViewController(container.get()), nullptr);
}

TEST_F(RevealTest, ButtonsToggleTheNearestContainerUpTheResponderChain) {
    auto button = views::View::create({0, 0, 10, 10});
    front->view()->addSubview(button);
    // No target is given, so the action climbs from the button through the front's view until the
    // container takes it.
    EXPECT_TRUE(views::Application::shared().sendAction("revealToggle:", nullptr, button.get()));
    EXPECT_EQ(container->frontViewPosition(), KpFrontRight);
}

// The nested containers of the application: secondary screens slide in over everything from the menu, and a
// new main content comes back from them into the inner container.
TEST_F(ShellTest, ContainerSeguesMoveScreensBetweenTheNestedContainers) {
    auto menu = std::make_shared<views::ViewController>();
    auto content = std::make_shared<views::ViewController>();
    auto inner = std::make_shared<KpRevealViewController>(menu, content);
    auto outer = std::make_shared<KpRevealViewController>(nullptr, inner);
    show(outer);
    // Leaves the menu open, so that the later return to home has something to close.
    inner->setFrontViewPosition(KpFrontRight, false);

    auto settings = std::make_shared<views::ViewController>();
    views::StoryboardSegue open("settings", views::SegueKind::Custom, menu, settings);
    AuxillaryViewControllerSeguePushController::perform(open);
    EXPECT_EQ(outer->rearViewController(), settings);
    advance(0.6);
    EXPECT_EQ(outer->frontViewPosition(), KpFrontRightFar);

    auto help = std::make_shared<views::ViewController>();
    views::StoryboardSegue replace("help", views::SegueKind::Custom, settings, help);
    AuxillaryViewControllerSegueReplaceController::perform(replace);
    advance(0.6);
    EXPECT_EQ(outer->rearViewController(), help);
    EXPECT_EQ(outer->frontViewPosition(), KpFrontRightFar);

    auto feed = std::make_shared<views::ViewController>();
    views::StoryboardSegue back("feed", views::SegueKind::Custom, help, feed);
    // The source sits in the outer container, whose front child is itself a container, so the new
    // screen goes into that inner one and both containers close.
    PrimaryViewControllerSeguePushController::perform(back);
    advance(0.3);
    EXPECT_EQ(inner->frontViewController(), feed);
    EXPECT_EQ(inner->frontViewPosition(), KpFrontHome);  // the side menu is closed too
    EXPECT_EQ(outer->frontViewPosition(), KpFrontHome);
    EXPECT_FALSE(outer->hasQueuedOperations());

    // From a container whose front child is plain, that front child itself is replaced.
    auto page = std::make_shared<views::ViewController>();
    // The menu's nearest container is the inner one, whose front child is now the feed, a plain
    // controller.
    views::StoryboardSegue plain("page", views::SegueKind::Custom, menu, page);
    PrimaryViewControllerSeguePushController::perform(plain);
    advance(0.3);
    EXPECT_EQ(inner->frontViewController(), page);
}

}  // namespace
}  // namespace murvel::test
