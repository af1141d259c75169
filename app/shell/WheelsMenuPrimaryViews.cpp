// The root container's primary views (loaded once and kept, one shown at a time), the filter bar and the
// title, the range button, the bottom menu and its hiding.
#include "shell/WheelsMenuViewController.h"

#include "shell/WindowController.h"
#include "views/StoryboardSegue.h"

#include "shell/MenuViewController.h"

#include <cmath>

#include "Vello/Session.h"
#include "Vello/VelloHooks.h"
#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"
#include "gfx/ImageBudget.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/PreferencesManager.h"
#include "services/DeepLinkManager.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/ApplicationHints.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/KpRevealViewController.h"
#include "shell/MenuViewController.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/Window.h"

namespace murvel {

// Primary views.

std::shared_ptr<MainViewBaseViewController> WheelsMenuViewController::primaryViewController(
    const std::string& id) const {
    // A plain lookup that never loads or inserts: an id whose view has not been loaded gives null,
    // which showPrimaryViewWithId() takes as the signal to load it.
    auto it = primaryViewControllers_.find(id);
    return it == primaryViewControllers_.end() ? nullptr : it->second;
}

// Builds the controller and attaches it, but does not record it in primaryViewControllers_. The
// caller must do that, or the next request for the same id would load a second copy. Gives null
// for an id without a storyboard, and also, after a report, when the storyboard's initial
// controller is missing or of another type.
std::shared_ptr<MainViewBaseViewController> WheelsMenuViewController::loadPrimaryViewController(
    const std::string& id) {
    auto name = primaryStoryboardIds_.find(id);
    if (name == primaryStoryboardIds_.end()) return nullptr;
    auto controller = std::dynamic_pointer_cast<MainViewBaseViewController>(
        views::Storyboard(name->second).instantiateInitial());
    if (!controller) {
        base::NavigationFaults::report("No primary view in the storyboard %s", name->second.c_str());
        return nullptr;
    }
    controller->view()->setFrame(view()->bounds());
    controller->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                            views::Autoresizing::FlexibleHeight);
    // Containment runs in a fixed order: the parent adopts the child, the child's view enters the
    // container, and only then is the child told that the move is complete.
    addChild(controller);
    primaryContainerView_->addSubview(controller->view());
    controller->didMoveToParent(this);
    return controller;
}

void WheelsMenuViewController::showTopicsView() {
    // Index 0 is the topics item, which setupMainMenu() puts first. Reordering the menu means
    // changing this index too.
    mainMenuView_->showBadgeForItem(0, false);
    showPrimaryViewWithId("topics");
}

// If loading fails, the method returns before touching anything, so the current view and the
// selected menu item stay as they were. Otherwise the controller is cached and later calls with
// this id reuse it.
void WheelsMenuViewController::showPrimaryViewWithId(const std::string& id) {
    auto controller = primaryViewController(id);
    if (!controller) {
        controller = loadPrimaryViewController(id);
        if (!controller) return;
        primaryViewControllers_[id] = controller;
        // Filter changes are passed only to controllers already in the map, so a newly loaded one
        // has to be given the current filter here.
        controller->updateWithFilter(FilterManager::manager().dentFilter(), isDrilldownMode());
    }
    switchToViewController(controller);
    // currentPrimaryViewId() asks the menu rather than activeViewController_, so both must change
    // together. This also runs when the requested view is already active.
    mainMenuView_->selectMenuItemWithId(id, true);
    // Hint names are separate from the view ids: "people" is reported as "Contacts". An id without
    // an entry is still shown, but sends no hint.
    static const std::map<std::string, std::string> hintNames = {
        {"topics", "Topics"},     {"feed", "Feed"},       {"places", "Places"},
        {"timeline", "Timeline"}, {"people", "Contacts"}, {"tags", "Tags"}};
    if (auto name = hintNames.find(id); name != hintNames.end())
        ShellHooks::installed().hintViewEntered(name->second);
}

// Completes the old view's disappearance before the new one starts to appear. A null controller or
// the one already active is ignored, so neither gets appearance calls. On the first switch there
// is no old view and that half is skipped.
void WheelsMenuViewController::switchToViewController(
    const std::shared_ptr<MainViewBaseViewController>& controller) {
    if (!controller || controller == activeViewController_) return;
    if (auto old = activeViewController_) {
        old->beginAppearanceTransition(views::Disappearing, views::NotAnimated);
        old->view()->setAlpha(0);
        old->view()->setHidden(true);
        old->endAppearanceTransition();
        // What the view left drew is drawn again on return; its bitmaps go meanwhile.
        gfx::ImageBudget::shared().relieve();
    }
    // Assigned before the appearance transition, so that anything run during it that consults the
    // active controller, such as titleUpdateRequest(), finds the new one.
    activeViewController_ = controller;
    controller->beginAppearanceTransition(views::Appearing, views::NotAnimated);
    controller->view()->setAlpha(1);
    controller->view()->setHidden(false);
    controller->endAppearanceTransition();
}

std::string WheelsMenuViewController::currentPrimaryViewId() const {
    return mainMenuView_->selectedMenuId();
}

void WheelsMenuViewController::setFilterHolderAndBar(DentFilterPtr filter) {
    // The filter is kept even when there is no filter bar to show it.
    filterBarFilter_ = filter;
    if (dentFiltersView_) {
        dentFiltersView_->setDentFilter(filter);
        if (isViewLoaded()) view()->setNeedsLayout();
    }
    // The move must stay last, since the lines above still read the filter.
    FilterManager::manager().setDentFilter(std::move(filter));
}

void WheelsMenuViewController::updateAllMainViewsWithFilter(DentFilterPtr filter) {
    // Looping over a copy fixes the set of controllers and keeps them alive, even if an update
    // adds or removes entries in the map.
    auto views = primaryViewControllers_;
    for (auto& [id, controller] : views) controller->updateWithFilter(filter, false);
    setFilterHolderAndBar(std::move(filter));
}

// Handles a change that started in the filter bar, so the bar is not given the filter again. The
// manager is set first here, and the views can already read the new filter from it while updating;
// updateAllMainViewsWithFilter() works in the opposite order.
void WheelsMenuViewController::filtersViewChangedFilter(DentFilterPtr filter) {
    FilterManager::manager().setDentFilter(filter);
    auto views = primaryViewControllers_;
    for (auto& [id, controller] : views) controller->updateWithFilter(filter, false);
    updateInsets();
}

void WheelsMenuViewController::filtersViewLongPressedFilter(DentFilterPtr filter) {
    ShellHooks::installed().openActionWheel(std::move(filter),
                                            dentFiltersView_ ? dentFiltersView_->summaryText() : "");
}

void WheelsMenuViewController::setTopTitle(const std::string& text) {
    // Clears any styled title left by titleUpdateRequest() before the plain text is set.
    topTitle_->setAttributedText(std::nullopt);
    topTitle_->setText(text);
}

void WheelsMenuViewController::titleUpdateRequest() {
    if (!activeViewController_) return;
    // A styled title wins; the plain one is asked for only when there is none. Without an active
    // view the title is left alone.
    if (auto styled = activeViewController_->queryAttributedNavigationBarTitle()) {
        topTitle_->setAttributedText(*styled);
    } else {
        setTopTitle(activeViewController_->queryNavigationBarTitle());
    }
}

void WheelsMenuViewController::menuUpdateRequest() {
    if (activeViewController_)
        subMenuView_->selectMenuItem(activeViewController_->querySelectedSubMenuItem());
}

void WheelsMenuViewController::updateRangeButtonAppearance() {
    // Hidden at once, then faded in only if the active view supplies an image. A button already
    // visible therefore blinks out and fades in again.
    rangeFilterButton_->setAlpha(0);
    if (!activeViewController_) return;
    if (auto image = activeViewController_->queryRangeFilterButtonImage()) {
        rangeFilterButton_->setImage(image, views::ControlState::Normal);
        views::View::animate(1, [&] { rangeFilterButton_->setAlpha(1); });
    }
}

void WheelsMenuViewController::updateDemoIndicator() {
    if (demoIndicatorLabel_) demoIndicatorLabel_->setAlpha(VelloHooks::installed().demoModeOn() ? 1 : 0);
}

bool WheelsMenuViewController::isRangeFilterButtonVisible() const {
    // The methods here set this alpha only to 0 or 1, so an exact comparison is enough.
    return rangeFilterButton_->alpha() == 1;
}

// The name must be one of the three below, and "filters" may be asked for only while the filter
// bar exists. The result is in the coordinates of target.
gfx::Rect WheelsMenuViewController::rectForUserUserInterfaceElement(const std::string& name,
                                                                    const views::View* target) const {
    const views::View* element = nullptr;
    if (name == "filters")
        element = dentFiltersView_.get();
    else if (name == "categoryButton")
        element = filterMenuButton_.get();
    else if (name == "rangeButton")
        element = rangeFilterButton_.get();
    if (!element) {
        log("Error! Unknown user interface element: " + name);
        MURVEL_ASSERT(false, "unknown user interface element");
    }
    return element->convertRectTo(element->bounds(), target);
}

// The hidden state is recorded even during multi-selection, but then nothing moves or fades. The
// completion runs only after an animation that finished: both early returns and an interrupted
// animation leave it uncalled, so callers must not depend on it.
void WheelsMenuViewController::hideTabBar(bool, std::function<void(bool)> completion) {
    if (bottomMenuHidden_) return;
    bottomMenuHidden_ = true;
    if (isMultiSelecting_) return;
    views::View::animate(
        0.7,
        [&] {
            categoryButtonShift_ = 100;
            rangeButtonShift_ = 100;
            filterMenuButton_->setAlpha(0);
            rangeFilterButton_->setAlpha(0);
            // Laid out inside the block so that position changes animate along with the fade.
            layoutScene();
        },
        [completion](bool finished) {
            if (finished && completion) completion(finished);
        });
}

void WheelsMenuViewController::showTabBar(bool, std::function<void(bool)> completion) {
    if (!bottomMenuHidden_) return;
    bottomMenuHidden_ = false;
    if (isMultiSelecting_) return;
    views::View::animate(
        0.7,
        [&] {
            categoryButtonShift_ = 0;
            rangeButtonShift_ = 0;
            // Visibility is asked of the active view again rather than restored, because the view
            // may have changed while the menu was hidden. If the new one has no range image, its
            // button returns to its place but stays at alpha 0.
            bool category =
                activeViewController_ && activeViewController_->queryCategoryFilterButtonVisible();
            bool range = activeViewController_ && activeViewController_->queryRangeFilterButtonImage();
            filterMenuButton_->setAlpha(category ? 1 : 0);
            rangeFilterButton_->setAlpha(range ? 1 : 0);
            layoutScene();
        },
        [completion](bool finished) {
            if (finished && completion) completion(finished);
        });
}

void WheelsMenuViewController::rangeFilterButtonTapped() {
    // The flag tells a long press (true) from a tap (false). The hint is sent even when no view is
    // active to handle the press.
    ShellHooks::installed().hintRangeButton(false);
    if (activeViewController_) activeViewController_->rangeFilterButtonShortPressed();
}

void WheelsMenuViewController::rangeFilterButtonLongPressBegan() {
    ShellHooks::installed().hintRangeButton(true);
    if (activeViewController_) activeViewController_->rangeFilterButtonLongPressed();
}

// Draws on two controllers: the submenu's items, margins and shadow and the range image come from
// the reporting one, while the selected item, the title and the other buttons follow the active
// one. The reporting controller must be owned by a shared_ptr, since a weak reference to it is
// taken below.
void WheelsMenuViewController::primaryViewChanged(MainViewBaseViewController& reporting) {
    auto active = activeViewController_;
    auto items = reporting.querySubMenuItems();
    // Only an absent list hides the submenu; an empty list still counts as having one and
    // configures it with no items.
    hideSubMenu(!items.has_value());
    if (items) {
        double margins = static_cast<double>(reporting.querySubMenuMargins());
        subMenuShadowView_->setAlpha(reporting.querySubMenuShadow() ? 1 : 0);
        subMenuView_->configureMenu(*items, margins);
        // The submenu keeps the tap handler, so a weak reference avoids extending the controller's
        // life. A tap after it is gone does nothing.
        std::weak_ptr<ViewController> weakView = reporting.shared_from_this();
        subMenuView_->onButtonTap([weakView](long index) {
            if (auto target = std::dynamic_pointer_cast<MainViewBaseViewController>(weakView.lock()))
                target->subMenuItemSelected(index);
        });
        if (active) subMenuView_->selectMenuItem(active->querySelectedSubMenuItem());
    }
    titleUpdateRequest();
    setTopBarsState(1);
    bool tagSearch = active && active->queryTagSearchButtonVisible();
    bool multiSelect = active && active->queryMultiSelectButtonVisible();
    tagSearchButton_->setAlpha(tagSearch ? 1 : 0);
    tagSearchButton_->setHidden(!tagSearch);
    multiSelectButton_->setAlpha(multiSelect ? 1 : 0);
    multiSelectButton_->setHidden(!multiSelect);
    // 750 applies only when tag search is shown without multi-select; with both shown, or with tag
    // search absent, it is 250.
    onlyTagSearchPriority_ = tagSearch && !multiSelect ? 750 : 250;
    // This first layout applies the changes above immediately, leaving the one inside the block to
    // animate only what the block changes.
    layoutScene();
    auto image = reporting.queryRangeFilterButtonImage();
    bool category = active && active->queryCategoryFilterButtonVisible();
    // The block captures locals by reference and so relies on animate() running it before
    // returning. The completions in hideTabBar() and showTabBar() run later and copy what they
    // need.
    views::View::animate(0.3, [&] {
        if (image) {
            rangeFilterButton_->setImage(image, views::ControlState::Normal);
            rangeFilterButton_->setAlpha(1);
        } else {
            rangeFilterButton_->setAlpha(0);
        }
        filterMenuButton_->setAlpha(category ? 1 : 0);
        layoutScene();
    });
}

void WheelsMenuViewController::setWaiting(bool) {
    if (!base::DispatchQueue::isMainThread())
        log("OOOPS! Called [WheelsMenuController setWaiting:] on wrong thread!");
}

// The bottom menu.

void WheelsMenuViewController::setupMainMenu() {
    // The items are built once, while the menu itself is configured on every call, so a repeated
    // call picks up a changed view width.
    if (mainMenuConfiguration_.empty()) {
        // The handlers are stored in a member of this object; a strong reference would make it
        // keep itself alive.
        auto weak = base::weakSelf(this);
        mainMenuConfiguration_ = {{"topics", shellIcon("tab_topic_icon"), shellIcon("tab_topic_icon_full"),
                                   "Topics", Theme::color(ColorRole::tabTopics), [weak] {
                                       if (auto me = weak.lock()) me->showTopicsView();
                                   }}};
        for (auto& item : primaryViewMenuItems()) mainMenuConfiguration_.push_back(std::move(item));
    }
    // A sixth of the view's width, rounded up: 375 gives 62.5, passed as 63.
    mainMenuView_->configureMenu(mainMenuConfiguration_, std::ceil(view()->bounds().width() / 6));
}

// The tap handler keeps the id as a bare pointer and outlives this call, so the id must be a
// string literal or otherwise last as long as the menu.
TabBarItem WheelsMenuViewController::primaryViewMenuItem(const char* id, std::shared_ptr<gfx::Image> icon,
                                                         const char* title, gfx::Color color) {
    auto weak = base::weakSelf(this);
    return {id, std::move(icon), nullptr, title, color, [weak, id] {
                if (auto me = weak.lock()) me->showPrimaryViewWithId(id);
            }};
}

std::vector<TabBarItem> WheelsMenuViewController::primaryViewMenuItems() {
    // The order here is the order in the menu after topics. Each id also needs an entry in
    // primaryStoryboardIds_, or tapping the item shows nothing.
    return {primaryViewMenuItem("feed", shellIcon("tab_feed_icon"), "Feed", Theme::color(ColorRole::tabFeed)),
            primaryViewMenuItem("places", shellIcon("tab_places_icon"), "Places",
                                Theme::color(ColorRole::tabPlaces)),
            primaryViewMenuItem("timeline", shellIcon("tab_timeline_icon"), "Timeline",
                                Theme::color(ColorRole::tabTimeline))};
}

}  // namespace murvel
