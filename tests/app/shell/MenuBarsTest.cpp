#include "ShellFixture.h"

#include "model/HTMLColor.h"
#include "shell/ColoredTabBarView.h"
#include "shell/SubMenuView.h"
#include "views/Layer.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

using MenuBarsTest = ShellTest;

std::shared_ptr<gfx::Image> picture() {
    return gfx::Image::create(3, 3);
}

TEST_F(MenuBarsTest, BottomMenuMasksCoverAllButTheSelectedItem) {
    auto bar = ColoredTabBarView::create({0, 0, 390, 56});
    auto journal = take();
    auto icon = picture(), selected = picture();
    std::vector<TabBarItem> items(4);
    items[0] = {"topics", icon, selected, "Topics", gfx::Color(1, 0, 0), nullptr};
    items[2].id = "places";
    items[3].id = "timeline";
    bar->configureMenu(items, 65);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->unitWidth(), 65);
    EXPECT_EQ(bar->menuIdArray()[1], "MenuItem-1");

    // Selected item 1: the left masks end at its left edge, the right masks start at its right edge.
    bar->selectMenuItemWithId("MenuItem-1", false);
    EXPECT_EQ(bar->selectionLayerLeft()->position().x, 65 + 65 - 6 * 65);
    EXPECT_EQ(bar->selectionLayerTopRight()->position().x, 2 * 65 + 65);
    EXPECT_EQ(bar->selectionLayerLeft()->bounds().width(), 6 * 65);
    EXPECT_EQ(bar->selectedMenuId(), "MenuItem-1");

    // An item without a selected image shows its image in both states; the selected item's plain icon hides.
    bar->selectMenuItem(0, false);
    const auto& icons = bar->iconLayer()->sublayers();
    EXPECT_EQ(icons[0]->opacity(), 0);
    EXPECT_EQ(icons[1]->opacity(), 1);
    EXPECT_EQ(icons[1]->contents(), selected);
    EXPECT_EQ(icons[3]->opacity(), 1);
    EXPECT_EQ(icons[3]->contents(), icons[4]->contents());
    EXPECT_EQ(icons[2]->frame().y(), 56);  // the selected label leaves the bar

    // An id that is not configured clears the selection: the masks cover the whole row.
    bar->selectMenuItemWithId("people", false);
    EXPECT_EQ(bar->selectedItem(), -1);
    EXPECT_EQ(bar->selectedMenuId(), ColoredTabBarView::NoSelection);
    EXPECT_EQ(bar->selectionLayerLeft()->position().x, 65 - 6 * 65);
    EXPECT_EQ(bar->selectionLayerRight()->position().x, 65);

    // The two mask colours together give exactly the base colour; a lighter darken amount keeps that.
    for (double amount : {0.3, 0.1}) {
        bar->setDarkenAmount(amount);
        gfx::Color lower = bar->darkBlueColor(), upper = bar->darkenColor();
        EXPECT_NEAR(lower.red * (1 - upper.alpha), bar->baseColor().red, 1e-9);
        EXPECT_NEAR(lower.blue * (1 - upper.alpha), bar->baseColor().blue, 1e-9);
        EXPECT_EQ(upper.alpha, amount);
    }
    bar->setPrimaryColor(*HTMLColor::colorWithHTMLColor("1b1824"));
    EXPECT_EQ(HTMLColor::htmlColor(bar->selectionLayerTopLeft()->backgroundColor()),
              HTMLColor::htmlColor(bar->darkenColor()));
}

// The masks reach six items past the selected one; beside the bar (where the side menu shows while the
// content slides away) nothing of them may be seen.
TEST_F(MenuBarsTest, BottomMenuMasksShowOnlyInsideTheBar) {
    auto host = views::View::create({0, 0, 800, 56});
    host->setBackgroundColor(gfx::Color::white());
    auto bar = ColoredTabBarView::create({200, 0, 390, 56});
    host->addSubview(bar);
    bar->configureMenu(std::vector<TabBarItem>(4), 65);
    bar->layoutIfNeeded();
    for (long selected : {0L, 3L}) {
        SCOPED_TRACE(selected);
        bar->selectMenuItem(selected, false);
        auto frame = views::Renderer::snapshot(*host, 1, true);
        ASSERT_TRUE(frame);
        for (int x : {10, 190, 600, 790})
            EXPECT_EQ(HTMLColor::htmlColor(frame->pixelAt(x, 28)), "#FFFFFF") << x;
        EXPECT_NE(HTMLColor::htmlColor(frame->pixelAt(230, 28)), "#FFFFFF");  // the left margin, masked
    }
}

TEST_F(MenuBarsTest, BottomMenuSlidesWithTheTrailingMaskLate) {
    auto bar = ColoredTabBarView::create({0, 0, 390, 56});
    bar->configureMenu(std::vector<TabBarItem>(4), 65);
    bar->layoutIfNeeded();
    bar->selectMenuItem(3, true);  // rightward: the left mask trails
    auto left = bar->selectionLayerLeft()->animationForKey("position");
    auto right = bar->selectionLayerRight()->animationForKey("position");
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(left->beginTime - right->beginTime, 0.12, 1e-9);
    EXPECT_EQ(left->duration, 0.6);
    EXPECT_EQ(bar->selectionLayerLeft()->position().x, 3 * 65 - 6 * 65 + 65);
    bar->selectMenuItem(0, true);  // leftward: the right mask trails
    EXPECT_NEAR(bar->selectionLayerRight()->animationForKey("position")->beginTime -
                    bar->selectionLayerLeft()->animationForKey("position")->beginTime,
                0.12, 1e-9);
}

TEST_F(MenuBarsTest, BottomMenuTapsAndBadges) {
    auto bar = ColoredTabBarView::create({0, 0, 390, 56});
    std::vector<std::string> calls;
    std::vector<TabBarItem> items(2);
    for (int i = 0; i < 2; ++i)
        items[i].action = [&calls, i] { calls.push_back("action " + std::to_string(i)); };
    bar->configureMenu(items, 0);
    bar->layoutIfNeeded();
    bar->onButtonTap([&](long i) { calls.push_back("tap " + std::to_string(i)); });
    bar->onSameButtonTap([&](long i) { calls.push_back("same " + std::to_string(i)); });
    bar->onButtonUp(0);
    bar->onButtonUp(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"same 0", "action 0", "tap 0", "action 1", "tap 1"}));
    EXPECT_EQ(bar->selectedItem(), 0);  // taps never select

    bar->onButtonDown(1);
    EXPECT_NE(bar->iconLayer()->sublayers()[3]->transform(), gfx::Transform3D::identity());
    bar->onButtonCancel(1);
    EXPECT_EQ(bar->iconLayer()->sublayers()[3]->transform(), gfx::Transform3D::identity());

    const auto& dots = bar->badgeLayer()->sublayers();
    bar->showBadgeForItem(-1, true);
    bar->showBadgeForItem(2, true);
    EXPECT_EQ(dots[0]->opacity() + dots[1]->opacity(), 0);
    bar->showBadgeForItem(1, true);  // hidden before: the icon shakes, the dot fades in and grows
    EXPECT_TRUE(bar->iconLayer()->sublayers()[3]->animationForKey("shake"));
    EXPECT_TRUE(dots[1]->animationForKey("fadeIn"));
    EXPECT_TRUE(dots[1]->animationForKey("grow"));
    EXPECT_FALSE(dots[1]->animationForKey("shake"));
    advance(1);
    bar->showBadgeForItem(1, true);  // already showing: only the dot shakes
    EXPECT_TRUE(dots[1]->animationForKey("shake"));
    EXPECT_FALSE(dots[1]->animationForKey("fadeIn"));
    bar->showBadgeForItem(1, false);
    EXPECT_EQ(dots[1]->opacity(), 0);
    EXPECT_EQ(dots[1]->frame(), (gfx::Rect{195 + 12, 9, 7, 7}));
}

TEST_F(MenuBarsTest, SubMenuGeometryAndTaps) {
    auto menu = SubMenuView::create({0, 0, 375, 50});
    menu->configureMenu({"Day", "Week", "Month"});
    menu->layoutIfNeeded();
    double u = 375.0 / 48;
    EXPECT_DOUBLE_EQ(menu->unitWidth(), u);
    const auto& mask = menu->maskLayer()->sublayers();
    ASSERT_EQ(mask.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(mask[2 * i]->frame().x(), (2 + 15 * i) * u);
        EXPECT_DOUBLE_EQ(mask[2 * i]->frame().width(), 14 * u);
        EXPECT_DOUBLE_EQ(mask[2 * i + 1]->frame().y(), 37.5);
    }
    EXPECT_DOUBLE_EQ(menu->selectionLayer()->frame().x(), 1.5 * u);
    EXPECT_DOUBLE_EQ(menu->selectionLayer()->frame().width(), 15 * u);
    EXPECT_FALSE(menu->mainSubLayer()->isHidden());

    // Pressing and dragging off hides the highlight without selecting; a tap selects, then reports.
    std::vector<long> taps;
    menu->onButtonTap([&](long i) {
        EXPECT_EQ(menu->selectedItem(), i);
        taps.push_back(i);
    });
    menu->onButtonDown(2);
    EXPECT_EQ(menu->touchLayer()->opacity(), 1);
    EXPECT_DOUBLE_EQ(menu->touchLayer()->frame().x(), 31.5 * u);
    menu->onButtonCancel(2);
    EXPECT_EQ(menu->touchLayer()->opacity(), 0);
    EXPECT_EQ(menu->selectedItem(), 0);
    menu->onButtonUp(2);
    EXPECT_EQ(taps, std::vector<long>{2});
    EXPECT_DOUBLE_EQ(menu->selectionLayer()->frame().x(), 31.5 * u);

    // Reconfiguring resets the selection; a word beside an icon takes the lower colours.
    menu->configureMenu({SubMenuItem("Day"), SubMenuItem(picture())});
    menu->layoutIfNeeded();
    EXPECT_EQ(menu->selectedItem(), 0);
    EXPECT_EQ(menu->maskLayer()->sublayers().size(), 4u);
    EXPECT_EQ(menu->subviews().size(), 2u);
    EXPECT_TRUE(menu->mainSubLayer()->isHidden());
    EXPECT_TRUE(menu->selectionSubLayer()->isHidden());
}

}  // namespace
}  // namespace murvel::test
