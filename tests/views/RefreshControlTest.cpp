// Pull-to-refresh: placed above the content, started by a pull past the trigger distance while dragging.
#include <gtest/gtest.h>

#include "ViewsFixture.h"
#include "views/RefreshControl.h"
#include "views/ScrollView.h"
#include "views/Window.h"

using namespace views;

namespace {

class RefreshControlTest : public views::test::ViewsTest {
protected:
    // Must stay declared before the driver, which is initialised from it.
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    TestDriver driver{window};
};

TEST_F(RefreshControlTest, PullPastTheTriggerWhileDraggingStartsRefreshing) {
    auto scroll = ScrollView::create({0, 0, 300, 400});
    scroll->setContentSize({300, 1000});
    window->addSubview(scroll);
    auto control = RefreshControl::create();
    int changes = 0;
    control->addTarget([&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    scroll->addSubview(control);
    // The control takes the scroll view's width and sits directly above the content's top edge, 60
    // points high.
    EXPECT_EQ(control->frame(), (gfx::Rect{0, -60, 300, 60}));
    EXPECT_EQ(control->spinner()->superview().get(), control.get());

    scroll->setContentOffset({0, -120});  // moved in code, not dragged
    EXPECT_FALSE(control->isRefreshing());
    // Back to rest, so that the drag below starts its pull from zero.
    scroll->setContentOffset({0, 0});

    auto t = driver.touchDown({150, 100});
    // Ten moves take the finger 140 points, a pull of about 70, which is still short of the
    // trigger; the five after them bring it to about 105, which is past it.
    for (int i = 1; i <= 10; ++i)
        driver.touchMove(t, {150, 100 + 14.0 * i});  // content follows at half speed
    EXPECT_FALSE(control->isRefreshing());
    for (int i = 11; i <= 15; ++i) driver.touchMove(t, {150, 100 + 14.0 * i});
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_TRUE(control->spinner()->isAnimating());
    EXPECT_EQ(changes, 1);
    driver.touchUp(t, 0);
    // Time for the release to play out, which must not report a second change.
    advance(1);
    EXPECT_EQ(changes, 1);
    control->endRefreshing();
    EXPECT_FALSE(control->spinner()->isAnimating());
}

TEST_F(RefreshControlTest, OnePullIsOneRefreshEvenWhenItEndsAtOnce) {
    auto scroll = ScrollView::create({0, 0, 300, 400});
    scroll->setContentSize({300, 1000});
    window->addSubview(scroll);
    auto control = RefreshControl::create();
    int changes = 0;
    // An owner that reloads and ends refreshing straight away, while the finger is still down.
    control->addTarget(
        [&](Control&) {
            ++changes;
            control->endRefreshing();
        },
        ControlEvent::ValueChanged);
    scroll->addSubview(control);
    // The second round shows that a finished pull leaves the control ready to be triggered again.
    for (int pull = 1; pull <= 2; ++pull) {
        auto t = driver.touchDown({150, 100});
        // The finger goes on well past the trigger after the handler has ended the refresh, so a
        // control that looked only at the distance would start again on a later move.
        for (int i = 1; i <= 30; ++i) driver.touchMove(t, {150, 100 + 14.0 * i});
        EXPECT_EQ(changes, pull);
        driver.touchUp(t);
        // Lets the content settle after the release before the next touch goes down.
        advance(1);
        EXPECT_EQ(changes, pull);
    }
}

}  // namespace
