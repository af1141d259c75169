// The side menu's container under the finger: drag intent, resistance and release targets, the queue and
// switch that hold drags back, and "sideMenuAction" from moves and drags.
#include <gtest/gtest.h>

#include <cmath>

#include "ShellFixture.h"
#include "base/NotificationCenter.h"
#include "shell/KpRevealView.h"
#include "shell/MurvelRevealViewController.h"
#include "views/PanGestureRecognizer.h"

namespace murvel::test {
namespace {

class DragTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        container = std::make_shared<MurvelRevealViewController>(
            std::make_shared<RecordingController>("rear", journal),
            std::make_shared<RecordingController>("front", journal));
        observer = base::NotificationCenter::defaultCenter().addObserver(
            MurvelRevealViewController::SideMenuActionNotification, nullptr,
            [this](const base::Notification& n) { actions.push_back(*n.userInfo.getString("action")); });
        show(container);
    }
    double frontX() const { return container->revealView()->frontView()->frame().origin.x; }
    // Moves a finger from (x, 400) by `dx` in 10-point steps a frame apart; the finger stays down.
    std::shared_ptr<views::Touch> dragBy(double x, double dx) {
        auto touch = driver.touchDown({x, 400});
        int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(dx) / 10)));
        for (int i = 1; i <= steps; ++i) driver.touchMove(touch, {x + dx * i / steps, 400});
        return touch;
    }
    // Drags by `dx`, holds still, lifts, and lets the settling move end.
    void slowDrag(double x, double dx) {
        auto touch = dragBy(x, dx);
        driver.touchUp(touch, 0.3);
        advance(0.3);
    }

    std::shared_ptr<MurvelRevealViewController> container;
    base::ObserverToken observer;
    std::vector<std::string> actions;
};

TEST_F(DragTest, SlowReleasesSettleByDistance) {
    struct Case {
        double dx;
        double frontBeforeRelease;
        int target;
    };
    // Past half the width opens; beyond the width (at half speed) bounces back home.
    const Case cases[] = {{200, 200, KpFrontRight}, {100, 100, KpFrontHome}, {300, 280, KpFrontHome}};
    for (const auto& c : cases) {
        container->setFrontViewPosition(KpFrontHome, false);
        advance(0.1);
        auto touch = dragBy(20, c.dx);
        EXPECT_EQ(frontX(), c.frontBeforeRelease) << c.dx;
        driver.touchUp(touch, 0.3);
        advance(0.3);
        EXPECT_EQ(container->frontViewPosition(), c.target) << c.dx;
        EXPECT_FALSE(container->hasQueuedOperations());
    }
}

TEST_F(DragTest, ResistanceBeyondTheWidthAndFromTheFarPosition) {
    auto* view = container->revealView();
    view->dragFrontViewToXLocation(300);
    EXPECT_EQ(frontX(), 280);
    view->dragFrontViewToXLocation(400);
    EXPECT_EQ(frontX(), 320);
    container->setFrontViewPosition(KpFrontRightFar, false);
    view->dragFrontViewToXLocation(300);
    EXPECT_EQ(frontX(), 300);  // no half-speed zone from the far position
    view->dragFrontViewToXLocation(400);
    EXPECT_EQ(frontX(), 320);
}

TEST_F(DragTest, FlicksSettleByDirection) {
    driver.drag({20, 400}, {80, 400}, 0.06, 6);  // outwards at 1000 points per second, released at 60
    EXPECT_EQ(container->frontViewPosition(), KpFrontRight);
    advance(0.3);
    EXPECT_EQ(frontX(), 260);
    EXPECT_FALSE(container->hasQueuedOperations());

    driver.drag({300, 400}, {260, 400}, 0.04, 4);  // inwards, released at 220: well past half, yet home
    EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
}

TEST_F(DragTest, DragsThatMayNotBegin) {
    // Vertical first: never a drag.
    auto touch = driver.touchDown({20, 400});
    driver.touchMove(touch, {20, 410});
    driver.touchMove(touch, {150, 410});
    driver.touchUp(touch);
    EXPECT_EQ(frontX(), 0);

    // While an animated move runs.
    container->revealToggleAnimated(true);
    slowDrag(300, -200);
    EXPECT_EQ(container->frontViewPosition(), KpFrontRight);
    advance(0.3);

    // With the swipe switch on; the buttons still toggle.
    KpRevealViewController::ignoreSwipeToOpenGesture(true);
    slowDrag(300, -200);
    EXPECT_EQ(container->frontViewPosition(), KpFrontRight);
    container->revealToggleAnimated(false);
    EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
    KpRevealViewController::ignoreSwipeToOpenGesture(false);

    // At home towards the side without a child.
    slowDrag(300, -200);
    EXPECT_EQ(frontX(), 0);
    EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
}

TEST_F(DragTest, ADragCrossingHomeTowardsASideWithoutAChildIsPinned) {
    container->setFrontViewPosition(KpFrontRight, false);
    auto touch = dragBy(300, -300);
    EXPECT_EQ(frontX(), 0);
    driver.touchUp(touch, 0.3);
    advance(0.3);
    EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
}

TEST_F(DragTest, SideMenuActionFollowsRequestsAndTheEndsOfDrags) {
    container->revealToggleAnimated(true);
    container->revealToggleAnimated(true);  // waits in the queue, but is announced at once
    EXPECT_EQ(actions, (std::vector<std::string>{"menuOpen", "menuClose"}));
    advance(0.6);
    container->setFrontViewPosition(KpFrontHome, false);  // unchanged, still announced
    actions.clear();

    slowDrag(20, 200);
    slowDrag(300, -20);  // released back open
    slowDrag(300, -250);
    EXPECT_EQ(actions, (std::vector<std::string>{"menuOpen", "menuOpen", "menuClose"}));

    actions.clear();
    auto touch = dragBy(20, 100);
    driver.touchCancel(touch);
    advance(0.3);
    EXPECT_EQ(actions, std::vector<std::string>{});
    EXPECT_EQ(frontX(), 0);  // a cancelled drag falls back to where it started
}

}  // namespace
}  // namespace murvel::test
