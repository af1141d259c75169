// The root container of the content area: it hosts the primary views (one visible at a time, each loaded
// once and kept), the bottom menu, the top bar with its title and buttons, the sub-menu, the floating filter
// buttons, the drill-down stack and the multi-select bars, and routes start-up through named checkpoints to
// the first primary view.
//
// One instance is current per process (getSingletonInstance); a newer one replaces an older one, which then
// stops observing and drops its checkpoint waiters. It forwards the appearance calls to its primary views
// by hand. What it needs of screens built elsewhere (launch screen, onboarding, PIN lock, demo mode, hints,
// topics, action wheel) comes through ShellHooks, installed at start; a hook the start-up left unset is a
// navigation fault (base::NavigationFaults) where it is needed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "model/DentFilter.h"
#include "shell/ColoredTabBarView.h"
#include "shell/MainViewBaseViewController.h"
#include "shell/ShellHooks.h"
#include "ui/DentFiltersView.h"
#include "ui/Theme.h"
#include "views/ViewController.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class AnimatedBurgerButton;
class CategoryFilterMenuView;
class NoticesView;
class SubMenuView;

// One entry of the drill-down stack: what the drill-down replaced.
struct DrilldownStackObject {
    DentFilterPtr dentFilter;
    std::string selectedMenuId;
    std::string replacedMenuId;
    std::shared_ptr<MainViewBaseViewController> replacedViewController;
    // What the drill-down left besides the primary view, brought back once the entry is popped: a popup that
    // closed on the way in opens again as it was.
    std::function<void()> wayBack;
};

class WheelsMenuViewController : public views::ViewController,
                                 public PrimaryViewControllerDelegate,
                                 public DentFiltersViewDelegate {
public:
    static constexpr const char* NewTopicsNotification = "NewTopicsNotification";
    static constexpr const char* RequestTopicsUpdateNotification = "RequestTopicsUpdateNotification";
    static constexpr const char* CreateAccountOrLoginDoneNotification =
        "CreateAccountOrLoginDoneNotification";
    static constexpr const char* StoryboardName = "Main";
    static constexpr const char* SceneName = "WheelsMenuViewController";

    // Fixed heights of the scene, in points.
    static constexpr double StatusPlateHeight = 47;
    static constexpr double TopBarHeight = 55;
    static constexpr double SubMenuSpan = 50;  // from the top bar's bottom less 16 to the filter bar
    static constexpr double SubMenuHeight = 40;
    static constexpr double MenuHeight = 56;
    static constexpr double BottomSafeHeight = 34;

    WheelsMenuViewController();
    ~WheelsMenuViewController() override;

    static std::shared_ptr<WheelsMenuViewController> getSingletonInstance();
    // Registers the scene in the main storyboard and the container as the primary views' host.
    static void registerScenes();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // "OnboardingSegue" gives its top-bar destination the initial-animation flag.
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    bool shouldAutorotate() const override { return false; }

    // Start-up (loading and routing).
    void switchToStartViewWithId(const std::string& id);
    bool validateViewId(const std::optional<std::string>& id) const;
    // While the PIN lock is on, the window in the background shows a plain cover instead of its screens,
    // until the lock (when due) is in front again.
    const std::shared_ptr<views::View>& privacyCover() const { return privacyCover_; }
    void checkLoginStatus();
    void startOnboardingV3();
    void createAccountOrLoginDone();
    void autoUpdateTopics();
    void controllerNotSingleton();
    bool onboardingRequested() const { return onboardingRequested_; }
    bool launchScreenRemoved() const { return launchScreenRemoved_; }
    bool autoUpdateRunning() const { return autoUpdateRunning_; }
    bool isForegroundApp() const { return isForegroundApp_; }

    // Primary views and menus.
    void showPrimaryViewWithId(const std::string& id);
    void showTopicsView();
    void showListView() { showPrimaryViewWithId("feed"); }
    void showPlacesView() { showPrimaryViewWithId("places"); }
    void showTimelineView() { showPrimaryViewWithId("timeline"); }
    void showPeopleView() { showPrimaryViewWithId("people"); }
    void showTagsView() { showPrimaryViewWithId("tags"); }
    std::string currentPrimaryViewId() const;
    void updateAllMainViewsWithFilter(DentFilterPtr filter);
    void filtersViewChangedFilter(DentFilterPtr filter);
    void filtersViewLongPressedFilter(DentFilterPtr filter);
    // DentFiltersViewDelegate.
    void dentFiltersViewChangedFilter(DentFiltersView&, DentFilterPtr filter) override {
        filtersViewChangedFilter(std::move(filter));
    }
    void dentFiltersViewLongPressedFilter(DentFiltersView&, DentFilterPtr filter) override {
        filtersViewLongPressedFilter(std::move(filter));
    }
    void titleUpdateRequest();
    void menuUpdateRequest();
    void updateRangeButtonAppearance();
    void updateDemoIndicator();
    bool isRangeFilterButtonVisible() const;
    gfx::Rect rectForUserUserInterfaceElement(const std::string& name, const views::View* view) const;
    void hideTabBar(bool animated, std::function<void(bool)> completion);
    void showTabBar(bool animated, std::function<void(bool)> completion);
    void rangeFilterButtonTapped();
    void rangeFilterButtonLongPressBegan();

    // PrimaryViewControllerDelegate.
    void primaryViewChanged(MainViewBaseViewController& view) override;
    void primaryViewDidScroll(double step, double distanceToTop, double distanceToBottom,
                              MainViewBaseViewController& view) override;
    double primaryViewRequestInsetForScrollToTop() override;
    // Bars left part-way when the scrolling stops finish the movement the person made: back whole after
    // scrolling towards the top, fully away after scrolling towards the end (animated).
    void primaryViewDidEndScrolling(MainViewBaseViewController& view) override;
    void setWaiting(bool waiting) override;
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) override;
    void updateMultiSelectButtons() override;
    void multiSelectCountChanged() override;
    void multiSelectDone() override;

    // Drill-down.
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter, DentFilterPtr oldFilter);
    void pushCurrentPrimaryViewWithNewFilter(DentFilterPtr newFilter, DentFilterPtr oldFilter);
    void popPrimaryView();
    void popAllPrimaryViews();
    void popPrimaryViewWithSnapshot(std::shared_ptr<gfx::Image> snapshot);
    // Gives the latest drill-down its way back (nothing without one).
    void setWayBackForLastDrilldown(std::function<void()> wayBack);
    bool isDrilldownMode() const { return !viewControllerStack_.empty(); }
    void setupDrilldownMenu(const std::string& id);
    void configureBackAndMenuButtons();
    void setFeedTagMode(bool on, std::function<void()> onBack);
    void backButtonPressed();
    const std::vector<DrilldownStackObject>& viewControllerStack() const { return viewControllerStack_; }

    // Top bars.
    static void whenValue(double value, double lower, double upper, bool clamp,
                          const std::function<void(double)>& block);
    void setTopBarsState(double state);
    // The state last applied (1: every bar in place, 0: the top bar and the sub-menu away).
    double topBarsState() const;
    void resetTopPartMovement();
    void updateInsets();
    // Where the notice strip and the filter bar begin: under the sub-menu, which the scrolling moves up with
    // the top bar; never above the status-bar plate's bottom while the plate shows, so that the filter's
    // text is not cut off under it when the bars have gone.
    double barsBottom() const;
    void hideSubMenu(bool hide);
    void animateNormalToFullScreen();
    void animateFullToNormalScreen();
    // How far the scrolling has moved the top bars away, 0 to 210 points.
    double scrollOffset() const;

    // Multi-select.
    void multiSelectButtonPressed();
    void multiSelectShareButtonPressed();
    void multiSelectCreateButtonPressed();
    void multiSelectTagButtonPressed();
    void multiSelectMergeButtonPressed();
    void multiSelectHideButtonPressed();
    void multiSelectEditButtonPressed();
    void multiSelectFavoriteButtonPressed();
    void multiSelectDeleteButtonPressed();
    bool isMultiSelecting() const { return isMultiSelecting_; }

    // The scene's parts.
    std::shared_ptr<MainViewBaseViewController> activeViewController() const { return activeViewController_; }
    std::shared_ptr<MainViewBaseViewController> primaryViewController(const std::string& id) const;
    const std::map<std::string, std::shared_ptr<MainViewBaseViewController>>& primaryViewControllers() const {
        return primaryViewControllers_;
    }
    const std::shared_ptr<ColoredTabBarView>& mainMenuView() const { return mainMenuView_; }
    const std::shared_ptr<SubMenuView>& subMenuView() const { return subMenuView_; }
    const std::shared_ptr<views::Label>& topTitle() const { return topTitle_; }
    const std::shared_ptr<views::View>& topView() const { return topView_; }
    const std::shared_ptr<views::View>& topStatusBarPlateView() const { return topStatusBarPlateView_; }
    const std::shared_ptr<views::View>& primaryContainerView() const { return primaryContainerView_; }
    const std::shared_ptr<AnimatedBurgerButton>& burgerButton() const { return burgerButton_; }
    const std::shared_ptr<views::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<views::Button>& rewindButton() const { return rewindButton_; }
    const std::shared_ptr<views::Button>& tagSearchButton() const { return tagSearchButton_; }
    const std::shared_ptr<views::Button>& multiSelectButton() const { return multiSelectButton_; }
    const std::shared_ptr<views::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<views::Button>& filterMenuButton() const { return filterMenuButton_; }
    const std::shared_ptr<views::Button>& rangeFilterButton() const { return rangeFilterButton_; }
    const std::shared_ptr<views::View>& subMenuShadowView() const { return subMenuShadowView_; }
    const std::shared_ptr<NoticesView>& noticesView() const { return noticesView_; }
    const std::shared_ptr<DentFiltersView>& dentFiltersView() const { return dentFiltersView_; }
    const std::shared_ptr<CategoryFilterMenuView>& categoryFilterMenuView() const {
        return categoryFilterMenuView_;
    }
    const std::shared_ptr<views::View>& tapOutsideView() const { return tapOutsideView_; }
    const std::shared_ptr<views::View>& filterGradientView() const { return filterGradientView_; }
    const std::shared_ptr<views::View>& multiSelectBarView(int type) const {
        return multiSelectBars_[type - 1].view;
    }
    const std::shared_ptr<views::Button>& multiSelectBarButton(int type, int index) const {
        return multiSelectBars_[type - 1].buttons[index];
    }
    double multiSelectBarConstraint(int type) const { return multiSelectBars_[type - 1].offset; }
    double topBarVerticalConstraint() const { return topBarOffset_; }
    double subMenuVerticalConstraint() const { return subMenuOffset_; }
    double menuVerticalConstraint() const { return menuOffset_; }
    DentFilterPtr filterBarFilter() const { return filterBarFilter_; }

private:
    struct MultiSelectBar {
        std::shared_ptr<views::View> view;
        std::vector<std::shared_ptr<views::Button>> buttons;
        double offset = -160;
    };

    void log(const std::string& line) const;
    void buildScene();
    void setupMainMenu();
    // The bottom menu's items of the feed, the places and the timeline, for the main and the drill-down menu;
    // an item that shows the primary view `id` (a literal: it is kept).
    std::vector<TabBarItem> primaryViewMenuItems();
    TabBarItem primaryViewMenuItem(const char* id, std::shared_ptr<gfx::Image> icon, const char* title,
                                   gfx::Color color);
    void switchToViewController(const std::shared_ptr<MainViewBaseViewController>& controller);
    std::shared_ptr<MainViewBaseViewController> loadPrimaryViewController(const std::string& id);
    void tellActiveHidden();
    void routeStartup();
    void giveHintsTheContainer();
    void topicUpdateStep();
    void requestTopicsUpdate();
    void newTopics();
    void becameActive();
    void enteredBackground();
    // Colours the top bar, the bottom menu and multi-select bar 2 for the mode (regular, drill-down,
    // multi-select).
    void applyModeColor(const gfx::Color& color);
    void setRegularModeColors() { applyModeColor(Theme::brand()); }
    void setDrilldownModeColors() { applyModeColor(Theme::drilldown()); }
    void setMultiSelectModeColors() { applyModeColor(Theme::multiSelect()); }
    void applyCurrentModeColors();
    void updateRewindButton();
    void setFilterHolderAndBar(DentFilterPtr filter);
    void updateMultiSelectBar2Buttons();
    void updateMultiSelectBar3Buttons();
    void setTopTitle(const std::string& text);
    std::string stackIdForCurrentView() const;
    void layoutScene();

    // Scene.
    std::shared_ptr<views::View> topStatusBarPlateView_, topView_, primaryContainerView_, subMenuShadowView_,
        safeAreaDropView_, tapOutsideView_, filterGradientView_;
    std::shared_ptr<DentFiltersView> dentFiltersView_;
    std::shared_ptr<CategoryFilterMenuView> categoryFilterMenuView_;
    std::shared_ptr<NoticesView> noticesView_;
    std::shared_ptr<AnimatedBurgerButton> burgerButton_;
    std::shared_ptr<views::Button> backButton_, rewindButton_, tagSearchButton_, multiSelectButton_,
        closeButton_, filterMenuButton_, rangeFilterButton_;
    std::shared_ptr<views::Label> topTitle_, demoIndicatorLabel_;
    std::shared_ptr<SubMenuView> subMenuView_;
    std::shared_ptr<ColoredTabBarView> mainMenuView_;
    MultiSelectBar multiSelectBars_[3];
    double topBarOffset_ = 0, subMenuOffset_ = -66, menuOffset_ = 0;
    double categoryButtonShift_ = 0, rangeButtonShift_ = 0;
    int onlyTagSearchPriority_ = 250;
    DentFilterPtr filterBarFilter_;

    // State.
    std::shared_ptr<MainViewBaseViewController> activeViewController_;
    std::map<std::string, std::shared_ptr<MainViewBaseViewController>> primaryViewControllers_;
    std::vector<TabBarItem> mainMenuConfiguration_, drilldownMenuConfiguration_;
    std::vector<DrilldownStackObject> viewControllerStack_;
    std::map<std::string, std::function<void()>> startViews_;
    std::map<std::string, std::string> primaryStoryboardIds_;
    std::shared_ptr<views::View> privacyCover_;
    bool onboardingRequested_ = false, launchScreenRemoved_ = false, isForegroundApp_ = false,
         autoUpdateRunning_ = false, bottomMenuHidden_ = false, subMenuHidden_ = true,
         isMultiSelecting_ = false, inFeedSubview_ = false, singleton_ = false;
    std::function<void()> inFeedSubviewBackBlock_;
    // The top bars' movement: the scrolling offset that moves them, the inset last given to the active view,
    // whether the bars are being moved (scroll reports then change nothing), the state last applied, and the
    // step and distance to the top of the last scroll report that moved.
    double topScrollOffset_ = 0, lastTopInset_ = 10000000;
    bool shortContentLogged_ = false;  // the short-content note was written for the current run of scrolls
    bool topBarsBusy_ = false;
    double appliedTopBarsState_ = 1, lastScrollStep_ = 0, lastDistanceToTop_ = 0;
    std::shared_ptr<char> checkpointOwner_ = std::make_shared<char>(0);
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
