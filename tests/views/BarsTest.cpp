// The toolkit's bars: a navigation bar laying out its top item's title and bar-button items with the shared
// appearance, and a tab bar controller switching its children by taps on their items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/Button.h"
#include "views/NavigationBar.h"
#include "views/TabBarController.h"
#include "views/Window.h"

using namespace views;

namespace {

// Gives the bar tests a phone-sized window and a driver that taps in it. The appearance objects
// are shared by the whole process, so they are reset after each test.
class BarsTest : public views::test::ViewsTest {
protected:
    void TearDown() override {
        // Without this, fonts and colours set by one test would show up in the next, and the
        // checks on default values would depend on the order of the tests. The base class is torn
        // down last.
        BarButtonItem::appearance().clear();
        TabBarItem::appearance().clear();
        NavigationBar::appearance() = {};
        views::test::ViewsTest::TearDown();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    // Built from the window, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    TestDriver driver{window};
};

// Tells a navigation bar that it is attached to the top, which makes it extend its background
// above its own frame.
struct AttachedToTop : BarPositioningDelegate {
    BarPosition positionForBar(NavigationBar&) override { return BarPosition::TopAttached; }
};

TEST_F(BarsTest, ItemsTakeTheirOwnAttributesThenTheAppearanceThenTheNormalState) {
    BarButtonItem::appearance().set({gfx::Font("HelveticaNeue", 14), gfx::Color::white()},
                                    ControlState::Normal);
    auto item = std::make_shared<BarButtonItem>("Done", nullptr);
    EXPECT_EQ(item->titleTextAttributes(ControlState::Normal).font->pointSize(), 14);
    // Nothing is set for Highlighted, neither on the item nor in the appearance, so the Normal
    // colour of the appearance is used.
    EXPECT_EQ(item->titleTextAttributes(ControlState::Highlighted).foregroundColor, gfx::Color::white());
    // Only the colour is given. Each attribute is looked up by itself, so the missing font still
    // comes from the appearance.
    item->setTitleTextAttributes({std::nullopt, gfx::Color::black()}, ControlState::Normal);
    EXPECT_EQ(item->titleTextAttributes(ControlState::Normal).foregroundColor, gfx::Color::black());
    EXPECT_EQ(item->titleTextAttributes(ControlState::Normal).font->pointSize(),
              14);  // the rest from the appearance

    auto plain = std::make_shared<TabBarItem>("Feed", nullptr);
    // With no attributes set anywhere, the built-in size of 10 applies.
    EXPECT_EQ(plain->titleTextAttributes(ControlState::Selected).font->pointSize(), 10);
    TabBarItem::appearance().set({gfx::Font("ProximaNova-Regular", 14), gfx::Color::white()},
                                 ControlState::Selected);
    EXPECT_EQ(plain->titleTextAttributes(ControlState::Selected).font->pointSize(), 14);
    // The fallback goes towards Normal only: what is set for Selected must not leak into it.
    EXPECT_FALSE(plain->titleTextAttributes(ControlState::Normal).foregroundColor);
}

TEST_F(BarsTest, ANavigationBarShowsTheTopItemAndSendsItsItemsActions) {
    NavigationBar::appearance().barTintColor = gfx::Color::white();
    NavigationBar::appearance().translucent = false;
    // Placed 47 points below the window's top, the distance the background has to bridge: -47 in
    // the bar's coordinates is 0 in the window's.
    auto bar = NavigationBar::create({0, 47, 390, NavigationBar::DefaultHeight});
    window->addSubview(bar);
    auto attached = std::make_shared<AttachedToTop>();
    bar->delegate = attached;

    std::vector<std::string> taps;
    auto first = std::make_shared<NavigationItem>();
    first->title = "Notices";
    auto second = std::make_shared<NavigationItem>();
    second->title = "A rather long title that must stay clear of the items";
    auto done = std::make_shared<BarButtonItem>("Done", [&](BarButtonItem&) { taps.push_back("done"); });
    auto back = std::make_shared<BarButtonItem>("Back", [&](BarButtonItem&) { taps.push_back("back"); });
    second->setLeftBarButtonItem(back);
    second->setRightBarButtonItem(done);
    // The last item of the list is the top one, whose title and buttons are shown.
    bar->setItems({first, second});
    // Frames are valid only after layout, so this must come before the checks on them.
    window->layoutIfNeeded();

    EXPECT_EQ(bar->titleLabel()->text(), second->title);
    EXPECT_EQ(bar->backgroundView()->backgroundColor(), gfx::Color::white());
    // Attached to the top: the background reaches the window's top edge.
    EXPECT_EQ(bar->backgroundView()->frame().minY(), -47);
    auto backView = back->view(), doneView = done->view();
    // The title must lie between the two items; half a point of overlap is allowed on either side.
    EXPECT_LT(backView->frame().maxX(), bar->titleLabel()->frame().minX() + 0.5);
    EXPECT_GT(doneView->frame().minX(), bar->titleLabel()->frame().maxX() - 0.5);
    // Still centred in the width of 390, so the long title is made to fit by narrowing it and not
    // by moving it aside.
    EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().midX(), 195);

    // Converting to nullptr gives window coordinates, which is what the driver taps in.
    driver.tap(doneView->convertPointTo({5, 5}, nullptr));
    done->setEnabled(false);
    driver.tap(doneView->convertPointTo({5, 5}, nullptr));  // a disabled item sends nothing
    driver.tap(backView->convertPointTo({5, 5}, nullptr));
    // Three taps, two entries: the second tap met the disabled item.
    EXPECT_EQ(taps, (std::vector<std::string>{"done", "back"}));

    // A change of the top item's items is laid out again; popping shows the item below.
    second->setRightBarButtonItems({});
    window->layoutIfNeeded();
    // Taking the item away also takes its view off the bar, though the test still holds both.
    EXPECT_FALSE(doneView->superview());
    EXPECT_EQ(bar->popNavigationItem(), second);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->titleLabel()->text(), "Notices");
    EXPECT_FALSE(backView->superview());
}

// Refuses the child titled "Locked" and notes which selections it is told of.
struct Refusing : TabBarControllerDelegate {
    std::vector<std::string> told;
    bool shouldSelectViewController(TabBarController&, ViewController& controller) override {
        return controller.title() != "Locked";
    }
    void didSelectViewController(TabBarController&, ViewController& controller) override {
        told.push_back(controller.title());
    }
};

TEST_F(BarsTest, ATabBarControllerShowsTheTappedChildUnlessItsDelegateRefuses) {
    auto tabs = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> children;
    for (const char* name : {"Feed", "Locked", "Places"}) {
        children.push_back(std::make_shared<ViewController>());
        children.back()->setTitle(name);
    }
    auto delegate = std::make_shared<Refusing>();
    tabs->delegate = delegate;
    // The items are matched to the children by position. A null entry gets an item made from the
    // child's title.
    tabs->setViewControllers(children, {nullptr, nullptr, std::make_shared<TabBarItem>("Map", nullptr)});
    window->setRootViewController(tabs);
    window->layoutIfNeeded();

    EXPECT_EQ(tabs->selectedViewController(), children[0]);
    EXPECT_EQ(tabs->tabBarItemAt(0)->title, "Feed");  // an item titled as its child where none was given
    EXPECT_EQ(tabs->tabBarItemAt(2)->title, "Map");
    // The child's view takes the window's height less that of the tab bar, so the bar covers none
    // of it.
    EXPECT_EQ(children[0]->view()->frame().height(), 844 - tabs->tabBar()->frame().height());
    EXPECT_EQ(children[0]->parent(), tabs.get());

    auto centreOf = [&](int index) {
        auto button = tabs->tabBar()->buttons()[index];
        // In the middle across, and 20 points below the button's top edge.
        return button->convertPointTo({button->bounds().width() / 2, 20}, nullptr);
    };
    driver.tap(centreOf(1));
    // The refused tap leaves the selection as it was.
    EXPECT_EQ(tabs->selectedIndex(), 0);
    driver.tap(centreOf(2));
    EXPECT_EQ(tabs->selectedIndex(), 2);
    // The child left behind is fully detached, from the view tree and from its parent controller.
    EXPECT_FALSE(children[0]->view()->superview());
    EXPECT_FALSE(children[0]->parent());
    EXPECT_TRUE(tabs->tabBar()->buttons()[2]->isSelected());
    // Neither the first selection, made without a tap, nor the refused one is reported.
    EXPECT_EQ(delegate->told, std::vector<std::string>{"Places"});

    // The badge shows only while it holds a text.
    tabs->tabBarItemAt(0)->badgeValue = "3";
    // The badge text was set on the item directly, so the bar is asked to read its items again.
    tabs->tabBar()->refresh();
    window->layoutIfNeeded();
    EXPECT_FALSE(tabs->tabBar()->buttons()[0]->badgeLabel()->isHidden());
    tabs->tabBarItemAt(0)->badgeValue = "";
    tabs->tabBar()->refresh();
    EXPECT_TRUE(tabs->tabBar()->buttons()[0]->badgeLabel()->isHidden());

    // With three children the valid indexes are 0 to 2.
    tabs->setSelectedIndex(7);  // out of range: nothing changes
    EXPECT_EQ(tabs->selectedIndex(), 2);
}

}  // namespace
