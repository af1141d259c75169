// Safe-area insets of views and view controllers on the phone's screen, and the content insets scroll views
// derive from them.
#include <gtest/gtest.h>

#include "ViewsFixture.h"
#include "views/RefreshControl.h"
#include "views/Screen.h"
#include "views/ScrollView.h"
#include "views/ViewController.h"
#include "views/Window.h"

using namespace views;

namespace {

class SafeAreaTest : public views::test::ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        Screen::main().setSafeAreaInsets(Screen::kPhoneSafeAreaInsets);
        window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    }
    void TearDown() override {
        Screen::main().setSafeAreaInsets({});
        ViewsTest::TearDown();
    }
    std::shared_ptr<Window> window;
};

class CountingView : public View {
public:
    using View::View;
    void safeAreaInsetsDidChange() override { ++changes; }
    int changes = 0;
};

TEST_F(SafeAreaTest, ViewsGetThePartOfTheirBoundsUnderTheBars) {
    EXPECT_EQ(window->safeAreaInsets(), gfx::EdgeInsets(47, 0, 34, 0));
    struct Case {
        gfx::Rect frame;
        gfx::EdgeInsets expected;
    } cases[] = {
        {{0, 0, 390, 844}, {47, 0, 34, 0}},    // the whole screen
        {{0, 100, 390, 600}, {}},              // wholly inside the safe area
        {{20, 20, 100, 100}, {27, 0, 0, 0}},   // straddles the status bar
        {{0, 0, 390, 30}, {30, 0, 0, 0}},      // wholly under it: no more than its height
        {{0, 800, 390, 100}, {0, 0, 90, 0}},   // reaches past the bottom of the screen
        {{-10, 0, 410, 844}, {47, 0, 34, 0}},  // no side insets on this screen
    };
    for (const auto& c : cases) {
        auto v = View::create(c.frame);
        window->addSubview(v);
        EXPECT_EQ(v->safeAreaInsets(), c.expected) << c.frame.minY() << " " << c.frame.height();
        v->removeFromSuperview();
        EXPECT_EQ(v->safeAreaInsets(), gfx::EdgeInsets()) << "outside a window";
    }
    // Nested: measured against the superview's safe area, in the superview's bounds.
    auto outer = View::create({0, 0, 390, 844});
    auto inner = View::create({0, 10, 390, 834});
    outer->addSubview(inner);
    EXPECT_EQ(inner->safeAreaInsets(), gfx::EdgeInsets()) << "not in a window yet";
    window->addSubview(outer);
    EXPECT_EQ(inner->safeAreaInsets(), gfx::EdgeInsets(37, 0, 34, 0));
    outer->setBounds({0, 10, 390, 844});  // scrolled by 10: the inner view now spans screen y 0 to 834
    window->layoutIfNeeded();
    EXPECT_EQ(inner->safeAreaInsets(), gfx::EdgeInsets(47, 0, 24, 0));
}

TEST_F(SafeAreaTest, FrameChangesAndTheScreenRecomputeAndNotify) {
    auto outer = std::make_shared<CountingView>(gfx::Rect{0, 100, 390, 200});
    auto inner = std::make_shared<CountingView>(gfx::Rect{0, 0, 390, 50});
    outer->addSubview(inner);
    window->addSubview(outer);
    window->layoutIfNeeded();
    EXPECT_EQ(outer->changes, 0);

    outer->setFrame({0, 0, 390, 200});  // moved under the status bar: the subview follows at once
    EXPECT_EQ(outer->safeAreaInsets(), gfx::EdgeInsets(47, 0, 0, 0));
    EXPECT_EQ(inner->safeAreaInsets(), gfx::EdgeInsets(47, 0, 0, 0));
    EXPECT_EQ(outer->changes, 1);
    EXPECT_EQ(inner->changes, 1);
    EXPECT_TRUE(outer->needsLayout());
    outer->setFrame({0, 0, 390, 200});
    EXPECT_EQ(outer->changes, 1) << "no change, no call";

    // A screen without bars: picked up by the next layout pass.
    Screen::main().setSafeAreaInsets({});
    window->layoutIfNeeded();
    EXPECT_EQ(window->safeAreaInsets(), gfx::EdgeInsets());
    EXPECT_EQ(inner->safeAreaInsets(), gfx::EdgeInsets());
    EXPECT_EQ(inner->changes, 2);
}

class InsetController : public ViewController {
public:
    void viewSafeAreaInsetsDidChange() override { ++changes; }
    int changes = 0;
};

TEST_F(SafeAreaTest, ControllersAddTheirAdditionalInsetsToTheRootView) {
    auto controller = std::make_shared<InsetController>();
    controller->setAdditionalSafeAreaInsets({44, 0, 0, 0});  // before the view exists
    controller->view()->setFrame({0, 0, 390, 844});
    auto child = View::create({0, 0, 390, 200});
    controller->view()->addSubview(child);
    window->setRootViewController(controller);
    window->layoutIfNeeded();
    EXPECT_EQ(controller->view()->safeAreaInsets(), gfx::EdgeInsets(91, 0, 34, 0));
    EXPECT_EQ(child->safeAreaInsets(), gfx::EdgeInsets(91, 0, 0, 0));
    int before = controller->changes;
    controller->setAdditionalSafeAreaInsets({0, 0, 50, 0});
    EXPECT_EQ(controller->view()->safeAreaInsets(), gfx::EdgeInsets(47, 0, 84, 0));
    EXPECT_EQ(child->safeAreaInsets(), gfx::EdgeInsets(47, 0, 0, 0));
    EXPECT_EQ(controller->changes, before + 1);
}

TEST_F(SafeAreaTest, ScrollViewsAdjustTheirContentInsetByBehaviour) {
    using B = ContentInsetAdjustmentBehavior;
    Screen::main().setSafeAreaInsets({47, 44, 34, 44});  // a landscape-like screen with side insets too
    window->layoutIfNeeded();
    struct Case {
        B behavior;
        gfx::Size content;
        gfx::EdgeInsets expected;
    } cases[] = {
        {B::Automatic, {390, 2000}, {57, 0, 39, 0}},  // the sides only when the content scrolls sideways
        {B::Automatic, {800, 2000}, {57, 44, 39, 44}},
        {B::Always, {390, 2000}, {57, 44, 39, 44}},
        {B::Never, {800, 2000}, {10, 0, 5, 0}},
    };
    for (const auto& c : cases) {
        auto scroll = ScrollView::create({0, 0, 390, 844});
        EXPECT_EQ(scroll->contentInsetAdjustmentBehavior(), B::Automatic);
        scroll->setContentInsetAdjustmentBehavior(c.behavior);
        scroll->setContentSize(c.content);
        scroll->setContentInset({10, 0, 5, 0});
        scroll->setContentOffset({0, -10});  // resting at the top before it is on screen
        auto content = View::create({0, 0, 390, 100});
        scroll->addSubview(content);
        window->addSubview(scroll);
        EXPECT_EQ(scroll->adjustedContentInset(), c.expected);
        EXPECT_EQ(scroll->contentInset(), gfx::EdgeInsets(10, 0, 5, 0));
        // Limits, the top kept, and the content under the bars keeps no insets the scroll view took.
        EXPECT_EQ(scroll->minimumContentOffset(), gfx::Point(-c.expected.left, -c.expected.top));
        EXPECT_EQ(scroll->maximumContentOffset().y, c.content.height + c.expected.bottom - 844);
        EXPECT_EQ(scroll->contentOffset().y, -c.expected.top);
        // Never: the content at y 0 sits 10 points down (offset -10), 37 of them under the bar.
        EXPECT_EQ(content->safeAreaInsets().top, c.behavior == B::Never ? 37 : 0);
        scroll->removeFromSuperview();
    }
}

TEST_F(SafeAreaTest, ScrollToTopAndRefreshGoByTheAdjustedInset) {
    auto scroll = ScrollView::create({0, 0, 390, 844});
    scroll->setContentSize({390, 3000});
    window->addSubview(scroll);
    auto control = RefreshControl::create();
    scroll->addSubview(control);
    EXPECT_EQ(scroll->contentOffset().y, -47);

    scroll->setContentOffset({0, 900});
    EXPECT_TRUE(window->statusBarTapped());
    stepFrames(60);
    EXPECT_EQ(scroll->contentOffset().y, -47) << "to the top of the content, below the status bar";

    // The pull is measured from the adjusted top: a short one that only uncovers the bar does not refresh.
    TestDriver driver{window};
    auto t = driver.touchDown({150, 300});
    for (int i = 1; i <= 10; ++i) driver.touchMove(t, {150, 300 + 14.0 * i});
    EXPECT_FALSE(control->isRefreshing());
    for (int i = 11; i <= 15; ++i) driver.touchMove(t, {150, 300 + 14.0 * i});
    EXPECT_TRUE(control->isRefreshing());
    driver.touchUp(t, 0);
    control->endRefreshing();
    advance(2);
}

TEST_F(SafeAreaTest, NothingMovesWithoutBarsOrWhereAdjustmentIsNever) {
    Screen::main().setSafeAreaInsets({});
    window->layoutIfNeeded();
    auto scroll = ScrollView::create({0, 0, 390, 844});
    scroll->setContentInset({10, 0, 0, 0});
    scroll->setContentOffset({0, -10});
    window->addSubview(scroll);
    window->layoutIfNeeded();
    EXPECT_EQ(scroll->adjustedContentInset(), scroll->contentInset());
    EXPECT_EQ(scroll->contentOffset().y, -10);

    Screen::main().setSafeAreaInsets(Screen::kPhoneSafeAreaInsets);
    scroll->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
    window->layoutIfNeeded();
    EXPECT_EQ(scroll->safeAreaInsets(), gfx::EdgeInsets(47, 0, 34, 0));
    EXPECT_EQ(scroll->adjustedContentInset(), scroll->contentInset());
    EXPECT_EQ(scroll->contentOffset().y, -10);
    // Switching to Always takes the top along; back to Never returns it.
    scroll->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Always);
    EXPECT_EQ(scroll->contentOffset().y, -57);
    scroll->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
    EXPECT_EQ(scroll->contentOffset().y, -10);
}

}  // namespace
