/*
 * Dresses tab-bar items, selects a tab by its title and keeps a navigation controller pointed at
 * the feed it wraps. That feed is held weakly and is looked for at three moments: construction,
 * view load and the onboarding segue. The later two replace it only when the controller they find
 * is a MainViewBaseViewController. Insets given to the navigation controller are passed on to the
 * feed, or dropped when it is gone.
 */
#include "shell/MurvelBars.h"

#include <algorithm>
#include <cctype>

#include "ui/Theme.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

std::string lowerCased(std::string text) {
    // Going through unsigned char keeps std::tolower defined for bytes above 127, which a signed
    // char would pass on as negative numbers.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

MurvelTabBarItem::MurvelTabBarItem(std::string title, std::shared_ptr<gfx::Image> image,
                                   std::shared_ptr<gfx::Image> selectedImage)
    : views::TabBarItem(std::move(title), std::move(image), std::move(selectedImage)) {
    const gfx::Font font = Theme::font(Theme::Regular, 14);
    setTitleTextAttributes({font, Theme::color(ColorRole::barItemTitle)}, views::ControlState::Normal);
    setTitleTextAttributes({font, gfx::Color::white()}, views::ControlState::Selected);
}

void TabBarController::tabButtonClicked(views::Button& button) {
    const std::string wanted = lowerCased(button.currentTitle().value_or(""));
    int found = -1;
    // The loop does not stop at a match, so the highest matching index is the one that stays.
    for (int i = 0; i < static_cast<int>(viewControllers().size()); ++i)
        if (auto item = tabBarItemAt(i); item && lowerCased(item->title) == wanted) found = i;
    if (found >= 0) setSelectedIndex(found);
}

MurvelNavigationController::MurvelNavigationController(std::shared_ptr<MainViewBaseViewController> feed)
    : views::NavigationController(feed), feed_(feed) {}

void MurvelNavigationController::viewDidLoad() {
    views::NavigationController::viewDidLoad();
    // Tab-bar pictures are drawn in their own colours already (nothing here tints them).
    if (auto top = std::dynamic_pointer_cast<MainViewBaseViewController>(topViewController())) feed_ = top;
}

void MurvelNavigationController::prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) {
    views::NavigationController::prepareForSegue(segue, sender);
    if (segue.identifier() == "OnboardingSegue")
        if (auto feed = std::dynamic_pointer_cast<MainViewBaseViewController>(segue.destination()))
            feed_ = feed;
}

void MurvelNavigationController::setContentInset(const gfx::EdgeInsets& insets) {
    auto feed = feed_.lock();
    if (!feed) return;
    gfx::EdgeInsets moved = insets;
    // Insets of top 100 and bottom 20 reach the feed as 40 and 80; a top below 60 becomes
    // negative.
    moved.top -= 60;
    moved.bottom += 60;
    feed->setContentInset(moved);
}

}  // namespace murvel
