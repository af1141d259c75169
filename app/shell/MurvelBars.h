// Small bar and placeholder classes of the storyboards: the tab-bar item in the application's font and
// colours, a tab bar controller that selects a tab by a button's title, a navigation controller that stands
// in as a primary view for the feed it wraps (the picture that marks a screen still being built is
// ui/UnderConstructionView).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/MainViewBaseViewController.h"
#include "views/Button.h"
#include "views/NavigationController.h"
#include "views/TabBarController.h"

namespace murvel {

// Regular 14, in the bar item title colour normally and white when selected.
class MurvelTabBarItem : public views::TabBarItem {
public:
    MurvelTabBarItem(std::string title, std::shared_ptr<gfx::Image> image,
                     std::shared_ptr<gfx::Image> selectedImage = nullptr);
};

class TabBarController : public views::TabBarController {
public:
    // Selects the tab of the last item whose title equals the button's, letter case aside; no match selects
    // nothing new.
    void tabButtonClicked(views::Button& button);
};

// Answers the root container's primary-view queries on behalf of the feed it wraps.
class MurvelNavigationController : public views::NavigationController {
public:
    MurvelNavigationController() = default;
    explicit MurvelNavigationController(std::shared_ptr<MainViewBaseViewController> feed);

    std::shared_ptr<MainViewBaseViewController> vcFeed() const { return feed_.lock(); }
    std::string queryNavigationBarTitle() const { return "FEED"; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() const { return nullptr; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() const { return std::nullopt; }
    long querySelectedSubMenuItem() const { return 0; }
    bool queryCategoryFilterButtonVisible() const { return true; }
    bool queryTagSearchButtonVisible() const { return true; }
    bool queryMultiSelectButtonVisible() const { return true; }
    // The feed gets the insets with 60 points taken from the top and added to the bottom.
    void setContentInset(const gfx::EdgeInsets& insets);
    void subMenuItemSelected(long) {}
    void rangeFilterButtonPressed() {}
    void multiSelectButtonPressed() {}

    void viewDidLoad() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

private:
    std::weak_ptr<MainViewBaseViewController> feed_;
};

}  // namespace murvel
