// The storyboards' bars: a navigation controller's screen under the application's navigation bar (white,
// black titles, bar-button items at both sides) above the pinmark screens' unfinished-work sign, and a tab
// bar controller with the application's tab-bar items, one of them badged.
#include <algorithm>

#include "LookBook.h"
#include "model/HTMLColor.h"
#include "shell/JaxoNavigationBar.h"
#include "shell/MurvelBars.h"
#include "shell/WindowController.h"
#include "ui/Theme.h"
#include "ui/UnderConstructionView.h"
#include "views/Label.h"
#include "views/NavigationBar.h"

namespace page_Bars {

// A list of records as rows under `top`, as a screen inside the bars would show them.
void rows(lookbook::Stage& stage, const std::shared_ptr<views::View>& screen, double top, double bottom) {
    // Top edge of the next row; it grows by the row height of 44.
    double y = top;
    for (const auto& record : stage.variedRecords(20)) {
        // Stops before a row that would cross `bottom`, so no row is cut. With top 112 and bottom
        // 740, the fourteenth row starts at 684 and ends at 728; the next would end at 772 and is
        // left out. Fewer records simply end the list earlier.
        if (y + 44 > bottom) break;
        auto icon = std::make_shared<views::ImageView>(record->dentIcon());
        // 12 above, 20 of icon and 12 below make up the 44 of a row, so the icon sits in the
        // middle; the label does the same with 6, 32 and 6.
        icon->setFrame({16, y + 12, 20, 20});
        screen->addSubview(icon);
        auto label = std::make_shared<views::Label>(gfx::Rect{48, y + 6, 326, 32});
        label->setFont(gfx::Font("ProximaNova-Regular", 15));
        // A record without a title is shown by its kind, so no row stays blank.
        label->setText(record->title().value_or(record->kindString()));
        screen->addSubview(label);
        // The hairline fills the last half point of the row, 43.5 to 44, and runs from the text's
        // left edge at 48 to the screen's edge at 390.
        auto rule = views::View::create({48, y + 43.5, 342, 0.5});
        rule->setBackgroundColor(gfx::Color::fromWhite(0.85));
        screen->addSubview(rule);
        y += 44;
    }
}

void navigationBarPage(lookbook::Stage& stage) {
    // The appearance the top bar sets when it loads, over the launch's bar-button font.
    views::BarButtonItem::appearance().set({gfx::Font("HelveticaNeue", 14), gfx::Color::white()},
                                           views::ControlState::Normal);
    // Made here to serve as the bar's delegate. No nib loads it, so awakeFromNib is called by
    // hand, while the white appearance is in force.
    auto top = std::make_shared<murvel::WindowController>();
    top->awakeFromNib();
    // Replaces the white set above for the same state, before any bar-button item is made: white
    // titles could not be read on the white bar. The appearance is shared and stays black after
    // the page.
    views::BarButtonItem::appearance().set({gfx::Font("HelveticaNeue", 14), gfx::Color::black()},
                                           views::ControlState::Normal);

    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::white());
    // At least 47 is kept free at the top: an inset of 0 gives 47, one of 59 gives 59.
    const double statusBar = std::max(47.0, screen->safeAreaInsets().top);
    auto bar = views::NavigationBar::create({0, statusBar, 390, views::NavigationBar::DefaultHeight});
    bar->delegate = top;
    auto item = std::make_shared<views::NavigationItem>();
    item->title = "Pinmarks";
    auto cancel = std::make_shared<views::BarButtonItem>("Cancel", nullptr);
    auto edit = std::make_shared<views::BarButtonItem>("Edit", nullptr);
    auto add = std::make_shared<views::BarButtonItem>("Add", nullptr);
    add->setEnabled(false);
    item->setLeftBarButtonItem(cancel);
    item->setRightBarButtonItems({edit, add});
    bar->pushNavigationItem(item);
    screen->addSubview(bar);
    auto rule = views::View::create({0, bar->frame().maxY(), 390, 0.5});
    rule->setBackgroundColor(gfx::Color::fromWhite(0.8));
    screen->addSubview(rule);

    // The rows begin 70 below the bar to leave room for the sign, and end by 600, clear of the
    // dark bar at 640.
    rows(stage, screen, bar->frame().maxY() + 70, 600);
    auto sign = std::make_shared<murvel::UnderConstructionView>();
    auto frame = sign->frame();
    // The sign keeps its own size and left edge; its top is taken as a distance from the bar's
    // lower edge.
    sign->setFrame({frame.minX(), bar->frame().maxY() + frame.minY(), frame.width(), frame.height()});
    screen->addSubview(sign);

    // The dark bar of the other screens, for comparison.
    auto dark = std::make_shared<murvel::JaxoNavigationBar>();
    dark->setFrame({0, 640, 390, murvel::JaxoNavigationBar::Height});
    dark->setTitle("HELP");
    screen->addSubview(dark);
    auto white = std::make_shared<murvel::WhiteNavigationBar>();
    white->applyLook();
    white->setFrame({0, 710, 390, murvel::JaxoNavigationBar::Height});
    white->setTitle("STATISTICS");
    screen->addSubview(white);
    // A white bar on a white screen has no visible edge, so a hairline marks where it ends.
    auto under = views::View::create({0, white->frame().maxY(), 390, 0.5});
    under->setBackgroundColor(gfx::Color::fromWhite(0.8));
    screen->addSubview(under);
    stage.advance(0.5);
}

void tabBarPage(lookbook::Stage& stage) {
    auto tabs = std::make_shared<murvel::TabBarController>();
    std::vector<std::shared_ptr<views::ViewController>> children;
    std::vector<std::shared_ptr<views::TabBarItem>> items;
    // The order matters: items are picked by index below, 1 for Places and 3 for Topics.
    const std::pair<const char*, const char*> tabsShown[] = {{"Feed", "tab_feed_icon"},
                                                             {"Places", "tab_places_icon"},
                                                             {"Timeline", "tab_timeline_icon"},
                                                             {"Topics", "tab_topic_icon"}};
    for (const auto& [title, icon] : tabsShown) {
        auto child = std::make_shared<views::ViewController>();
        child->setTitle(title);
        children.push_back(child);
        // Filled in step with children, so the item at an index belongs to the controller at the
        // same index.
        items.push_back(std::make_shared<murvel::MurvelTabBarItem>(title, gfx::Image::imageNamed(icon)));
    }
    items[3]->selectedImage = gfx::Image::imageNamed("tab_topic_icon_full");
    items[1]->badgeValue = "12";
    tabs->setViewControllers(children, items);
    tabs->tabBar()->barTintColor = murvel::Theme::brand();
    // The tint is assigned straight to a field, so the bar is told to take it up.
    tabs->tabBar()->refresh();
    tabs->setSelectedIndex(0);

    // The first tab is the selected one, so it alone gets content; the other three stay empty.
    auto feed = children[0]->view();
    feed->setBackgroundColor(gfx::Color::white());
    auto header = views::View::create({0, 0, 390, 100});
    header->setBackgroundColor(murvel::Theme::brand());
    feed->addSubview(header);
    auto title = std::make_shared<views::Label>(gfx::Rect{16, 56, 358, 30});
    title->setFont(gfx::Font("ProximaNova-Bold", 20));
    title->setTextColor(gfx::Color::white());
    title->setText("FEED");
    header->addSubview(title);
    rows(stage, feed, 112, 740);

    // The tab bar controller takes the place of the window's root, so the page draws into the
    // first child's view and not into stage.root.
    stage.window->setRootViewController(tabs);
    stage.window->layoutIfNeeded();
    stage.advance(0.5);
}

lookbook::Page navigation(
    "navigation-bar",
    "A navigation bar with bar-button items (one disabled) over the unfinished-work sign, and the "
    "dark and white title bars",
    navigationBarPage);
lookbook::Page tabBar("tab-bar", "A tab bar controller with the application's tab-bar items, one badged",
                      tabBarPage);

}  // namespace page_Bars
