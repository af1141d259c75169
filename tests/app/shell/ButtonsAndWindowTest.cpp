// The burger and cross buttons, the side menu's highlight, the touch-marking window and the layout helpers.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "base/NotificationCenter.h"
#include "model/HTMLColor.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/ConstraintHelper.h"
#include "shell/FingerWindow.h"
#include "shell/MurvelBars.h"
#include "shell/RightRevealButton.h"
#include "shell/SafeAreaConstraints.h"
#include "shell/SideMenuButton.h"
#include "shell/TouchExtenderView.h"
#include "ui/UnderConstructionView.h"
#include "views/LayoutConstraint.h"
#include "views/Screen.h"

namespace murvel::test {
namespace {

// Drives the shell's small controls through notifications, control events and simulated touches,
// and reads the result from frames, alphas, transforms and controller state. The fixture stands in
// for the side menu by posting its actions; the finger tests extend the same base with a window of
// their own. Animations run on the test clock, so a check placed before an advance sees the state
// a control reports at once, and one placed after it sees what the finished animation leaves
// behind. Screen state such as capture, mirroring and insets is shared, so the tests that change
// it put it back.
class ButtonsTest : public ShellTest {
protected:
    void post(const char* action) {
        base::NotificationCenter::defaultCenter().post("sideMenuAction", nullptr,
                                                       base::Dictionary{{"action", action}});
        runUntilIdle();  // the burger hears it on the main queue
    }
    // The middle bar is fully transparent only in the cross, so its alpha tells the two shapes
    // apart. The cast drops const just for the tag lookup; nothing is changed.
    bool showsCross(const AnimatedBurgerButton& b) const {
        return const_cast<AnimatedBurgerButton&>(b)
                   .viewWithTag(AnimatedBurgerButton::MiddleBarTag)
                   ->alpha() == 0;
    }
};

// The two flags split the intent from the display: wantedStateOpen is what the last menu action
// asked for, currentStateOpen is the shape the last finished morph reached.
TEST_F(ButtonsTest, BurgerMorphsFollowTheMenuWithoutStacking) {
    auto burger = AnimatedBurgerButton::create({0, 0, 44, 44});
    EXPECT_EQ(burger->viewWithTag(AnimatedBurgerButton::TopBarTag)->frame(), (gfx::Rect{10, 12.5, 23, 1.8}));
    post("menuClose");  // already three bars
    EXPECT_FALSE(burger->inAnimation);
    post("somethingElse");
    EXPECT_FALSE(burger->wantedStateOpen);

    post("menuOpen");
    EXPECT_TRUE(burger->inAnimation);
    advance(0.1);
    post("menuClose");  // waits for the running morph
    // Now 0.3 s after the opening began: the first morph has finished, which sets
    // currentStateOpen, and the held-back close has started the second one. Had the close cut in
    // at 0.1 s, currentStateOpen would never have become true.
    advance(0.2);
    EXPECT_TRUE(burger->currentStateOpen);
    EXPECT_TRUE(burger->inAnimation);  // the second morph, back to the bars
    EXPECT_FALSE(showsCross(*burger));
    advance(0.3);
    EXPECT_FALSE(burger->inAnimation);
    EXPECT_FALSE(burger->currentStateOpen);
    EXPECT_EQ(burger->viewWithTag(AnimatedBurgerButton::TopBarTag)->transform(),
              gfx::AffineTransform::identity());
}

TEST_F(ButtonsTest, TheWholeButtonTakesTheTouch) {
    auto burger = AnimatedBurgerButton::create({0, 0, 44, 44});
    auto cross = RightRevealButton::create({0, 0, 44, 44});
    // The point (12, 13) lies inside the top bar, whose frame spans x 10 to 33 and y 12.5 to 14.3.
    // The button itself must still be the hit view, not the bar. (2, 40) is near a corner, away
    // from that bar.
    for (gfx::Point p : {gfx::Point{22, 17}, gfx::Point{12, 13}, gfx::Point{2, 40}}) {
        EXPECT_EQ(burger->hitTest(p, nullptr), burger);
        EXPECT_EQ(cross->hitTest(p, nullptr), cross);
    }
    EXPECT_EQ(burger->hitTest({50, 20}, nullptr), nullptr);
}

// A screen that holds the close back until the test lets it go.
class GuardedController : public views::ViewController, public PreventingController {
public:
    std::function<void()> pending;
    // Returning true tells the cross to wait; the close then happens only when the stored
    // completion is called.
    bool doesControllerPreventAction(views::Responder*, std::function<void()> completion) override {
        pending = std::move(completion);
        return true;
    }
};

TEST_F(ButtonsTest, TheCrossClosesAtOnceOrWhenItsScreenLetsIt) {
    auto plain = std::make_shared<views::ViewController>();
    auto guarded = std::make_shared<GuardedController>();
    auto container =
        std::make_shared<KpRevealViewController>(plain, std::make_shared<views::ViewController>());
    show(container);
    // Both rounds share one container. Each puts its screen in the rear and slides the front far
    // right without animation, so the press starts from an open menu. The casts give the list a
    // single element type.
    for (auto screen : {std::static_pointer_cast<views::ViewController>(plain),
                        std::static_pointer_cast<views::ViewController>(guarded)}) {
        container->setRearViewController(screen);
        container->setFrontViewPosition(KpFrontRightFar, false);
        auto cross = RightRevealButton::create({0, 0, 44, 44});
        screen->view()->addSubview(cross);
        cross->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
        if (screen == guarded) {
            EXPECT_EQ(container->frontViewPosition(), KpFrontRightFar);
            ASSERT_TRUE(guarded->pending);
            // Running the completion is the screen's consent, and the front view goes home within
            // this call.
            guarded->pending();
        }
        EXPECT_EQ(container->frontViewPosition(), KpFrontHome);
        // The position already reads as home when the slide begins; the wait lets the slide end
        // before the next round swaps the rear controller.
        advance(0.3);
    }
}

TEST_F(ButtonsTest, SideMenuHighlightFadesWithTheFinger) {
    auto button = views::Button::createAs<SideMenuButton>();
    button->setFrame({0, 0, 200, 44});
    // The button is built in code, not loaded from a nib, so the nib hook has to be called by hand
    // before events are sent.
    button->awakeFromNib();
    button->sendActionsForControlEvents(views::ControlEvent::TouchDown);
    auto highlight = button->viewWithTag(SideMenuButton::HighlightTag);
    ASSERT_TRUE(highlight);
    EXPECT_DOUBLE_EQ(highlight->alpha(), 0.1);
    button->sendActionsForControlEvents(views::ControlEvent::TouchDragExit);
    EXPECT_DOUBLE_EQ(highlight->alpha(), 0);
    button->sendActionsForControlEvents(views::ControlEvent::TouchDragEnter);
    EXPECT_DOUBLE_EQ(highlight->alpha(), 0.1);
    // The same view comes back on re-entry; a new one per touch would stack highlights and darken
    // the button.
    EXPECT_EQ(button->viewWithTag(SideMenuButton::HighlightTag), highlight);
}

class FingerWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fingers = std::make_shared<FingerWindow>(gfx::Rect{0, 0, 390, 844});
        fingers->setRootViewController(std::make_shared<views::ViewController>());
        fingers->makeKeyAndVisible();
        // The inherited driver is pointed at this window, otherwise the simulated touches would
        // not pass through the code that places the markers.
        driver = views::TestDriver(fingers);
    }
    std::shared_ptr<FingerWindow> fingers;
};

// A marker has two lifetimes: its entry in the window's count ends at once when the finger lifts
// or capture stops, while its view stays in the hierarchy until the fade is over.
TEST_F(FingerWindowTest, MarkersShowOnlyWhileCapturedOrMirrored) {
    auto resting = driver.touchDown({50, 50});
    EXPECT_EQ(fingers->markerCount(), 0u);

    views::Screen::main().setCaptured(true);
    EXPECT_EQ(fingers->markerCount(), 0u);  // the resting finger gets one only when it moves
    driver.touchMove(resting, {60, 60});
    auto restingMarker = fingers->markerForTouch(resting.get());
    ASSERT_TRUE(restingMarker);
    EXPECT_EQ(restingMarker->transform(), gfx::AffineTransform::identity());
    EXPECT_EQ(restingMarker->center(), (gfx::Point{60, 60}));

    auto second = driver.touchDown({200, 300});
    auto marker = fingers->markerForTouch(second.get());
    ASSERT_TRUE(marker);
    EXPECT_DOUBLE_EQ(marker->alpha(), 0.5);
    // Markers are kept per touch, so moving the second finger must leave the first one's marker at
    // (60, 60).
    driver.touchMove(second, {210, 320});
    EXPECT_EQ(marker->center(), (gfx::Point{210, 320}));
    EXPECT_EQ(restingMarker->center(), (gfx::Point{60, 60}));

    driver.touchUp(second);
    EXPECT_EQ(fingers->markerCount(), 1u);
    EXPECT_TRUE(marker->superview());
    advance(0.3);
    EXPECT_FALSE(marker->superview());

    // The first finger is still down here. Ending the capture drops its marker anyway, and the
    // later touchUp has to cope with a touch that no longer has one.
    views::Screen::main().setCaptured(false);
    EXPECT_EQ(fingers->markerCount(), 0u);
    advance(0.3);
    EXPECT_FALSE(restingMarker->superview());
    driver.touchUp(resting);

    // Connecting a screen that mirrors the main one turns the markers on without any capture.
    // Disconnecting it turns the window inactive in the middle of a touch.
    auto& external = views::Screen::connectScreen(&views::Screen::main());
    auto mirrored = driver.touchDown({100, 100});
    EXPECT_EQ(fingers->markerCount(), 1u);
    views::Screen::disconnectScreen(external);
    EXPECT_FALSE(fingers->isActive());
    driver.touchUp(mirrored);
}

TEST_F(ButtonsTest, StackedViewsGetOneTopPerViewAndOneBottom) {
    auto container = views::View::create({0, 0, 300, 600});
    std::vector<std::shared_ptr<views::View>> stack;
    for (int i = 0; i < 3; ++i) {
        stack.push_back(views::View::create());
        container->addSubview(stack.back());
    }
    ConstraintHelper::verticallyConstrainViews(stack, container, 120.0, 50.0);
    int tops = 0, bottoms = 0;
    // Each comparison adds 0 or 1, so the loop counts the constraints by their first attribute.
    for (const auto& c : container->constraints()) {
        tops += c->attribute() == views::LayoutAttribute::Top;
        bottoms += c->attribute() == views::LayoutAttribute::Bottom;
    }
    EXPECT_EQ(tops, 3);
    EXPECT_EQ(bottoms, 1);
    EXPECT_EQ(stack[1]->constraints().size(), 2u);  // its width and height

    // An empty stack adds nothing, not even a bottom constraint. The ten are the three tops, the
    // one bottom and six others from the call above.
    ConstraintHelper::verticallyConstrainViews({}, container, std::monostate{}, std::nullopt);
    EXPECT_EQ(container->constraints().size(), 10u);
}

TEST_F(ButtonsTest, SafeAreaAndTouchExtender) {
    // The top constant is 20 even before the test sets insets, whereas the bottom one is 0. With
    // insets set, both follow the screen.
    EXPECT_EQ(TopSafeAreaContraint::constant(), 20);
    EXPECT_EQ(BottomSafeAreaContraint::constant(), 0);
    views::Screen::main().setSafeAreaInsets({47, 0, 34, 0});
    EXPECT_EQ(TopSafeAreaContraint::constant(), 47);
    EXPECT_EQ(BottomSafeAreaContraint::constant(), 34);
    views::Screen::main().setSafeAreaInsets({});

    auto area = std::make_shared<TouchExtenderView>(gfx::Rect{0, 0, 60, 60});
    auto small = views::View::create({20, 20, 20, 20});
    area->addSubview(small);
    auto target = views::View::create();
    area->touchDestinationView = target;
    // The point lies inside the small subview, which covers 20 to 40 both ways, yet the
    // destination view wins although it is not in this hierarchy. At x = 61 the point is outside
    // the 60-point area and nothing is hit.
    EXPECT_EQ(area->hitTest({25, 25}, nullptr), target);
    EXPECT_EQ(area->hitTest({61, 30}, nullptr), nullptr);
}

class FeedStandIn : public MainViewBaseViewController {
public:
    void updateWithFilter(DentFilterPtr, bool) override {}
    // Keeps the inset it is given, so the test can read what the navigation controller passes on.
    void setContentInset(const gfx::EdgeInsets& insets) override { inset = insets; }
    gfx::EdgeInsets inset;
};

TEST_F(ButtonsTest, TabsAreChosenByButtonTitleAndTheNavigationControllerSpeaksForTheFeed) {
    auto tabs = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<views::ViewController>> children(3);
    for (auto& child : children) child = std::make_shared<views::ViewController>();
    tabs->setViewControllers(children, {std::make_shared<MurvelTabBarItem>("Feed", nullptr),
                                        std::make_shared<MurvelTabBarItem>("places", nullptr),
                                        std::make_shared<MurvelTabBarItem>("PLACES", nullptr)});
    auto item = tabs->tabBarItemAt(0);
    EXPECT_EQ(item->titleTextAttributes(views::ControlState::Normal).font,
              gfx::Font("ProximaNova-Regular", 14));
    EXPECT_EQ(item->titleTextAttributes(views::ControlState::Normal).foregroundColor,
              HTMLColor::constant("E4E4E4"));
    EXPECT_EQ(item->titleTextAttributes(views::ControlState::Selected).foregroundColor, gfx::Color::white());
    auto button = views::Button::create();
    // Titles are compared without regard to case: "Places" matches tabs 1 and 2 and the later one
    // wins. "Timeline" matches none, so the 0 left by "feed" stays.
    const std::pair<const char*, int> presses[] = {{"Places", 2}, {"feed", 0}, {"Timeline", 0}};
    for (const auto& [title, selected] : presses) {
        button->setTitle(title, views::ControlState::Normal);
        tabs->tabButtonClicked(*button);
        EXPECT_EQ(tabs->selectedIndex(), selected) << title;  // the last match; none leaves the tab as it is
    }

    auto feed = std::make_shared<FeedStandIn>();
    MurvelNavigationController navigation(feed);
    EXPECT_EQ(navigation.vcFeed(), feed);
    EXPECT_EQ(navigation.queryNavigationBarTitle(), "FEED");
    EXPECT_TRUE(navigation.queryCategoryFilterButtonVisible() && navigation.queryTagSearchButtonVisible() &&
                navigation.queryMultiSelectButtonVisible());
    EXPECT_FALSE(navigation.querySubMenuItems());
    navigation.setContentInset({100, 0, 10, 0});
    // The navigation controller moves 60 points from top to bottom before handing the inset to the
    // feed: 100 - 60 = 40 and 10 + 60 = 70.
    EXPECT_EQ(feed->inset, (gfx::EdgeInsets{40, 0, 70, 0}));

    UnderConstructionView sign;
    ASSERT_TRUE(sign.image());
    EXPECT_EQ(sign.frame(), (gfx::Rect{10, 10, sign.image()->size().width, sign.image()->size().height}));
}

}  // namespace
}  // namespace murvel::test
