// The root container's drill-down stack, the movement of the top bars with scrolling, the content insets,
// full screen, and the multi-select bars.
#include "shell/WheelsMenuViewController.h"

#include <algorithm>
#include <cmath>

#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/NoticesView.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Shared by every container instance.
double topScrollOffset = 0;
// Starts far above a real inset, so the first updateInsets finds a difference and applies its
// value.
double lastTopInset = 10000000;
// Set while the bars are being moved. Moving them changes the content inset, and a scroll report
// caused by that must not move them again.
bool topBarsBusy = false;
// The state last applied, and the step and distance to the top of the last scroll report that moved.
double appliedTopBarsState = 1;
// Kept for primaryViewDidEndScrolling, which gets no step or distance of its own and decides by
// these where the bars settle.
double lastScrollStep = 0;
double lastDistanceToTop = 0;
constexpr double TopBarsSettleDuration = 0.25;

// The scroll distance that takes the bars from whole to gone: an offset of 105 is state 0.5.
constexpr double MaxScrollOffset = 210;
constexpr double DrilldownDuration = 0.5;

std::shared_ptr<gfx::Image> snapshotOf(const views::View& view) {
    return views::Renderer::snapshot(view, views::Screen::main().scale());
}

// Shifts the frame sideways and keeps its size; called once to displace a view and again inside an
// animation to bring it back.
void moveBy(views::View& view, double dx) {
    gfx::Rect frame = view.frame();
    view.setFrame({frame.x() + dx, frame.y(), frame.width(), frame.height()});
}

}  // namespace

// Drill-down.

std::string WheelsMenuViewController::stackIdForCurrentView() const {
    // Reads the menu's present selection, so a push has to ask before it configures the drill-down
    // menu.
    std::string id = mainMenuView_->selectedMenuId();
    if (id != ColoredTabBarView::NoSelection) return id;
    // The people and tags views have no menu item: the entry records their own id so that popping returns there.
    for (const auto& [viewId, controller] : primaryViewControllers_)
        if (controller == activeViewController_) return viewId;
    // Reached when no controller in the table is the active one; the result is then NoSelection.
    return id;
}

// Takes the filter in force now as the one that popping restores.
void WheelsMenuViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) {
    pushNewPrimaryView(viewId, std::move(newFilter), FilterManager::manager().dentFilter());
}

// One entry can be undone by the back button alone, so the button appears from the second entry
// on. It doesn't follow the stack by itself: call this after pushing or popping.
void WheelsMenuViewController::updateRewindButton() { rewindButton_->setAlpha(viewControllerStack_.size() >= 2 ? 1 : 0); }

// Loads a fresh controller for viewId, slides it in from the right and records the way back. The
// table and activeViewController_ change in the completion block, so during the slide they still
// name the old controllers.
void WheelsMenuViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter, DentFilterPtr oldFilter) {
    if (!primaryStoryboardIds_.count(viewId)) return;
    auto root = view();
    double W = root->bounds().width();
    auto snapshot = std::make_shared<views::ImageView>(snapshotOf(*root));
    // Placed at -W inside the root, which is then moved right by W: for W = 390 the picture lands
    // at 0 on the screen, and the jump can't be seen.
    snapshot->setFrame({root->bounds().x() - W, root->bounds().y(), W, root->bounds().height()});
    // Below the container, so that the incoming view slides over the picture.
    root->insertSubviewBelow(snapshot, primaryContainerView_.get());
    auto dimming = views::View::create(snapshot->bounds());
    dimming->setBackgroundColor(gfx::Color(0, 0, 0));
    dimming->setAlpha(0);
    snapshot->addSubview(dimming);

    // Has to come before the load and the table change: the entry holds the controller that viewId
    // has now, and restoreReplaced later puts back that same one with its state.
    viewControllerStack_.push_back({oldFilter, stackIdForCurrentView(), viewId, primaryViewController(viewId)});
    setFilterHolderAndBar(newFilter);
    auto fresh = loadPrimaryViewController(viewId);
    // A failed load leaves the screen as it was, since the root hasn't been moved and the buttons
    // haven't been changed.
    if (!fresh) {
        viewControllerStack_.pop_back();
        snapshot->removeFromSuperview();
        setFilterHolderAndBar(oldFilter);
        return;
    }
    moveBy(*root, W);
    configureBackAndMenuButtons();
    setDrilldownModeColors();
    updateRewindButton();

    // Kept in a local because activeViewController_ is overwritten in the completion block, which
    // still has to hide the old view.
    auto previous = activeViewController_;
    fresh->beginAppearanceTransition(true, true);
    if (previous) previous->beginAppearanceTransition(false, true);
    fresh->endAppearanceTransition();
    if (previous) previous->endAppearanceTransition();

    std::weak_ptr<WheelsMenuViewController> weak = std::static_pointer_cast<WheelsMenuViewController>(shared_from_this());
    // Root and picture move together, but the picture ends at -W / 2: for W = 390 the new view
    // travels 390 and the old screen 195, darkening to 0.7 on the way.
    views::View::animate(DrilldownDuration, [&] {
        moveBy(*root, -W);
        snapshot->setFrame({-W / 2, 0, W, root->bounds().height()});
        dimming->setAlpha(0.7);
    }, [weak, snapshot, dimming, previous, fresh, viewId, newFilter](bool) {
        auto me = weak.lock();
        // Comes before the check of the container, so the picture is taken away even if the
        // container has gone.
        snapshot->removeFromSuperview();
        if (!me) return;
        // Skipped when both are the same controller, whose view would otherwise vanish.
        if (previous && previous != fresh) {
            previous->view()->setAlpha(0);
            previous->view()->setHidden(true);
        }
        me->primaryViewControllers_[viewId] = fresh;
        me->activeViewController_ = fresh;
        me->primaryViewChanged(*fresh);
        dimming->removeFromSuperview();
        if (auto& hint = WheelsMenuHooks::required(WheelsMenuHooks::installed().hintDrilldown, "hintDrilldown")) hint();
        // The filter reaches the controllers after the slide. The loop runs over a copy, which
        // stays valid if an update alters the table.
        auto views = me->primaryViewControllers_;
        for (auto& [id, controller] : views) controller->updateWithFilter(newFilter, true);
    });
    setupDrilldownMenu(viewId);
}

// Narrows the filter of the view already shown. The content stays in place, and just the top bar
// and the menu slide, to show that a new level has begun.
void WheelsMenuViewController::pushCurrentPrimaryViewWithNewFilter(DentFilterPtr newFilter, DentFilterPtr oldFilter) {
    std::string current = stackIdForCurrentView();
    auto root = view();
    double W = root->bounds().width();
    auto topShot = std::make_shared<views::ImageView>(snapshotOf(*topView_));
    // The pictures take over the bars' frames before the real bars are moved one width to the
    // right; then all four move left by W, and the real ones end where they began.
    topShot->setFrame(topView_->frame());
    auto menuShot = std::make_shared<views::ImageView>(snapshotOf(*mainMenuView_));
    menuShot->setFrame(mainMenuView_->frame());
    root->addSubview(topShot);
    root->addSubview(menuShot);
    moveBy(*topView_, W);
    moveBy(*mainMenuView_, W);

    // The null controller tells restoreReplaced that nothing was swapped, so a pop restores the
    // filter and the selection without touching the table.
    viewControllerStack_.push_back({oldFilter, current, current, nullptr});
    setFilterHolderAndBar(newFilter);
    configureBackAndMenuButtons();
    setDrilldownModeColors();
    updateRewindButton();

    std::weak_ptr<WheelsMenuViewController> weak = std::static_pointer_cast<WheelsMenuViewController>(shared_from_this());
    views::View::animate(DrilldownDuration, [&] {
        moveBy(*topView_, -W);
        moveBy(*mainMenuView_, -W);
        moveBy(*topShot, -W);
        moveBy(*menuShot, -W);
    }, [weak, topShot, menuShot, current, newFilter](bool) {
        topShot->removeFromSuperview();
        menuShot->removeFromSuperview();
        auto me = weak.lock();
        if (!me) return;
        if (auto& hint = WheelsMenuHooks::required(WheelsMenuHooks::installed().hintDrilldown, "hintDrilldown")) hint();
        auto views = me->primaryViewControllers_;
        // Passes the filter to the other views; the current one is left out of this loop.
        for (auto& [id, controller] : views)
            if (id != current) controller->updateWithFilter(newFilter, true);
    });
    setupDrilldownMenu(current);
}

// The picture is taken here, before the pop changes what the root shows.
void WheelsMenuViewController::popPrimaryView() {
    if (viewControllerStack_.empty()) return;
    popPrimaryViewWithSnapshot(snapshotOf(*view()));
}

void WheelsMenuViewController::backButtonPressed() {
    // A feed subview is left before a drill-down level: while one is open the stack isn't popped,
    // whether or not a block was given.
    if (inFeedSubview_) {
        if (inFeedSubviewBackBlock_) inFeedSubviewBackBlock_();
        return;
    }
    popPrimaryView();
}

namespace {
// Takes the fresh view of an entry off the container and puts the replaced one back.
void restoreReplaced(std::map<std::string, std::shared_ptr<MainViewBaseViewController>>& table,
                     const DrilldownStackObject& entry) {
    // Entries made by pushCurrentPrimaryViewWithNewFilter have no replaced controller and end
    // here.
    if (!entry.replacedViewController) return;
    // The lookup adds an empty place if the id is missing; the assignment below fills it in either
    // case.
    if (auto fresh = table[entry.replacedMenuId]) {
        fresh->view()->removeFromSuperview();
        fresh->removeFromParent();
    }
    table[entry.replacedMenuId] = entry.replacedViewController;
}
}  // namespace

// Switches controllers, filter and menu at once beneath a picture of the old screen, then slides
// that picture away. An empty stack makes it a no-op.
void WheelsMenuViewController::popPrimaryViewWithSnapshot(std::shared_ptr<gfx::Image> image) {
    if (viewControllerStack_.empty()) return;
    auto root = view();
    double W = root->bounds().width();
    auto dimming = views::View::create(primaryContainerView_->bounds());
    dimming->setBackgroundColor(gfx::Color(0, 0, 0));
    dimming->setAlpha(0.7);
    root->addSubview(dimming);
    auto shot = std::make_shared<views::ImageView>(image);
    shot->setFrame({root->bounds().x() + W / 2, root->bounds().y(), W, root->bounds().height()});
    root->addSubview(shot);

    // Copied before pop_back, which destroys the element in the stack.
    DrilldownStackObject entry = viewControllerStack_.back();
    viewControllerStack_.pop_back();
    // Has to be worked out before restoreReplaced, which changes what primaryViewController
    // returns for this id.
    bool freshWasActive = entry.replacedViewController && activeViewController_ == primaryViewController(entry.replacedMenuId);
    restoreReplaced(primaryViewControllers_, entry);
    if (freshWasActive) activeViewController_ = nullptr;  // removed: nothing to tell it
    auto views = primaryViewControllers_;
    // The controllers get the earlier filter before the switch below, so the view that reappears
    // has already been told of it.
    for (auto& [id, controller] : views) controller->updateWithFilter(entry.dentFilter, false);
    setFilterHolderAndBar(entry.dentFilter);
    switchToViewController(primaryViewController(entry.selectedMenuId));
    updateRewindButton();
    // The burger button, main menu and regular colours return when the last level is left. While
    // entries remain, the drill-down set stays in place.
    if (viewControllerStack_.empty()) {
        configureBackAndMenuButtons();
        setupMainMenu();
        setRegularModeColors();
    }
    // After setupMainMenu, so that the selection is made in the menu that will be on screen.
    mainMenuView_->selectMenuItemWithId(entry.selectedMenuId, true);

    // Shifts the root left by half while the picture stands at W / 2 in it: for W = 390, 195 - 195
    // = 0, so the old screen still seems in place. It then goes right by 390 while the view
    // beneath moves by 195.
    double half = primaryContainerView_->bounds().width() / 2;
    moveBy(*root, -half);
    views::View::animate(DrilldownDuration, [&] {
        moveBy(*root, half);
        shot->setFrame({W, 0, W, root->bounds().height()});
        dimming->setAlpha(0);
    }, [shot, dimming](bool) {
        shot->removeFromSuperview();
        dimming->removeFromSuperview();
    });
}

// Goes back to the state before the first push with a single slide. The picture is taken before
// the entries are undone, so it shows the level the user leaves.
void WheelsMenuViewController::popAllPrimaryViews() {
    if (viewControllerStack_.empty()) return;
    auto image = snapshotOf(*view());
    // Undone from the newest to the oldest, so that if an id was replaced twice, the controller
    // from before the first replacement ends up in the table. The filters of these entries aren't
    // applied; the last pop sets the oldest one.
    while (viewControllerStack_.size() > 1) {
        DrilldownStackObject entry = viewControllerStack_.back();
        viewControllerStack_.pop_back();
        // Compared before restoreReplaced, as in the single pop, and cleared because that
        // controller is about to leave the container.
        if (entry.replacedViewController && activeViewController_ == primaryViewController(entry.replacedMenuId))
            activeViewController_ = nullptr;
        restoreReplaced(primaryViewControllers_, entry);
    }
    popPrimaryViewWithSnapshot(image);
}

void WheelsMenuViewController::setupDrilldownMenu(const std::string& id) {
    // Built on the first drill-down and kept for later ones.
    if (drilldownMenuConfiguration_.empty()) {
        std::weak_ptr<WheelsMenuViewController> weak = std::static_pointer_cast<WheelsMenuViewController>(shared_from_this());
        // The items hold the container weakly, since it owns them through
        // drilldownMenuConfiguration_ and a strong pointer would keep it alive for ever. The
        // captured id pointer has to outlive the call, which string literals do.
        auto show = [weak](const char* viewId) {
            return [weak, viewId] {
                if (auto me = weak.lock()) me->showPrimaryViewWithId(viewId);
            };
        };
        // The result is dereferenced at once, so the text has to be a colour that HTMLColor can
        // read.
        auto c = [](const char* html) { return *HTMLColor::colorWithHTMLColor(html); };
        drilldownMenuConfiguration_ = {
            {"feed", shellIcon("tab_feed_icon"), nullptr, "Feed", c("d53668"), show("feed")},
            {"places", shellIcon("tab_places_icon"), nullptr, "Places", c("f3b946"), show("places")},
            {"timeline", shellIcon("tab_timeline_icon"), nullptr, "Timeline", c("147562"), show("timeline")},
            // The older-record list has no other way in: it pages the same records back from the present.
            {"older", shellIcon("tab_feed_icon"), nullptr, "Older", c("36314c"), show("older")},
        };
    }
    // The second argument is a quarter of the width, rounded up: 390 gives 97.5 and so 98.
    mainMenuView_->configureMenu(drilldownMenuConfiguration_, std::ceil(view()->bounds().width() / 4));
    mainMenuView_->layoutIfNeeded();
    mainMenuView_->selectMenuItemWithId(id, true);
}

// Exactly one of the two buttons is unhidden. Call it after inFeedSubview_ has changed or the
// stack has become empty or stopped being so.
void WheelsMenuViewController::configureBackAndMenuButtons() {
    bool back = inFeedSubview_ || !viewControllerStack_.empty();
    burgerButton_->setHidden(back);
    backButton_->setHidden(!back);
}

// Turns the feed's subview mode on or off. The block is what the back button runs while the mode
// is on; passing none when turning it off releases the former one.
void WheelsMenuViewController::setFeedTagMode(bool on, std::function<void()> onBack) {
    inFeedSubview_ = on;
    inFeedSubviewBackBlock_ = std::move(onBack);
    menuOffset_ = on ? -75 : 0;
    layoutScene();
    configureBackAndMenuButtons();
}

// Top bars.

double WheelsMenuViewController::scrollOffset() { return topScrollOffset; }
double WheelsMenuViewController::topBarsState() { return appliedTopBarsState; }

// Maps v from the range a to b onto 0 to 1 and passes it to the block: 0.41 in 0.3 to 0.52 gives
// 0.5. Outside the range the block gets the nearer end if clamp is set, and otherwise isn't
// called. a has to be less than b.
void WheelsMenuViewController::whenValue(double v, double a, double b, bool clamp, const std::function<void(double)>& block) {
    if (a <= v && v <= b) block((v - a) / (b - a));
    else if (clamp) block(v < a ? 0 : 1);
}

// Places the top parts for a state from 1, whole, to 0, gone. As s falls, the sub-menu slides away
// down to 0.52; below that the top bar moves up and its title and buttons fade, gone by 0.3.
void WheelsMenuViewController::setTopBarsState(double s) {
    appliedTopBarsState = std::clamp(s, 0.0, 1.0);
    // From 0.52 upwards the offset is 0; at 0.26 it is -27.5 and at 0 it is -55.
    whenValue(s, 0, 0.52, true, [&](double x) { topBarOffset_ = (1 - x) * -55; });
    whenValue(s, 0.3, 0.52, true, [&](double x) {
        topTitle_->setAlpha(x);
        // During multi-select just the close button follows the fade. The others were faded out
        // when the mode began, and setting their alpha here would bring them back.
        if (isMultiSelecting_) {
            closeButton_->setAlpha(x);
        } else {
            for (views::View* v : {static_cast<views::View*>(multiSelectButton_.get()), static_cast<views::View*>(backButton_.get()),
                                   static_cast<views::View*>(burgerButton_.get()), static_cast<views::View*>(tagSearchButton_.get())})
                v->setAlpha(x);
        }
    });
    // Runs from -16 at state 1 through -41 at 0.76 to -66 at 0.52 and below. A hidden sub-menu is
    // skipped and keeps the -66 that hideSubMenu gave it.
    if (!subMenuHidden_) whenValue(s, 0.52, 1, true, [&](double x) { subMenuOffset_ = (1 - x) * -50 - 16; });
    // The view's own parts get the opposite measure: 0 while the bars are whole, 1 at a state of
    // 0.04 or less.
    whenValue(s, 0.04, 1, true, [&](double x) {
        if (activeViewController_) activeViewController_->retractUserInterfaceParts(1 - x);
    });
    // Laid out first, because updateInsets reads the heights of the laid-out views.
    layoutScene();
    updateInsets();
}

// Brings the bars back whole and forgets the scrolled distance. The large inset value makes the
// updateInsets that follows apply its result even if the top hasn't changed.
void WheelsMenuViewController::resetTopPartMovement() {
    topScrollOffset = 0;
    lastTopInset = 1000000;
    setTopBarsState(1);
}

// The lower edge of the top bars. With a plate of 44 it is 44 + 105 - 16 = 133 when whole;
// retracted, 44 + 105 - 55 - 66 = 28, which a visible plate raises to its own 44 so that content
// doesn't start beneath it.
double WheelsMenuViewController::barsBottom() const {
    const double plate = topStatusBarPlateView_->bounds().height();
    const double below = plate + 105 + topBarOffset_ + subMenuOffset_;
    return topStatusBarPlateView_->alpha() > 0 ? std::max(below, plate) : below;
}

// Makes the active view's content begin below the bars, the notices and the filter bar. An
// unchanged top ends it early, which spares a layout on scroll steps that move nothing.
void WheelsMenuViewController::updateInsets() {
    double top = barsBottom() + noticesView_->bounds().height() + dentFiltersView_->bounds().height();
    if (top == lastTopInset) return;
    if (activeViewController_) activeViewController_->setContentInset({top, 0, mainMenuView_->bounds().height(), 0});
    view()->layoutIfNeeded();
    lastTopInset = top;
}

// d is the scroll step and T the distance to the top of the content. Reports from a view other
// than the active one are dropped, as are those that come in while the bars are being moved.
void WheelsMenuViewController::primaryViewDidScroll(double d, double T, double B, MainViewBaseViewController& source) {
    if (topBarsBusy || &source != activeViewController_.get()) return;
    if (T + B <= 200) {
        log("[WheelsMenuViewController]:primaryViewDidScroll:ignored (too small content height)");
        return;
    }
    // At the top of the content the bars are whole, whatever steps were missed on the way.
    topScrollOffset = T <= 0 ? 0 : std::clamp(topScrollOffset + d, 0.0, MaxScrollOffset);
    // A report without movement keeps the former step, so the direction isn't lost when scrolling
    // ends.
    if (d != 0) {
        lastScrollStep = d;
        lastDistanceToTop = T;
    }
    // Scrolling away moves the bars once the top is more than 100 off; scrolling back, or reaching
    // the top, moves them at once.
    if ((d > 0 && T > 100) || d < 0 || T <= 0) {
        topBarsBusy = true;
        // An offset of 42 gives 1 - 42 / 210 = 0.8. Because the offset stops at 210, a change of
        // direction shows at once, without first working off a surplus.
        setTopBarsState(1 - topScrollOffset / MaxScrollOffset);
        topBarsBusy = false;
    }
}

// Bars left part of the way are moved to one end, by the direction of the last step; at either end
// there is nothing to do.
void WheelsMenuViewController::primaryViewDidEndScrolling(MainViewBaseViewController& source) {
    if (topBarsBusy || &source != activeViewController_.get()) return;
    if (appliedTopBarsState <= 0 || appliedTopBarsState >= 1) return;
    // Towards the end they go, unless the content's top is still near (where scrolling does not move them).
    bool away = lastScrollStep > 0 && lastDistanceToTop > 100;
    // Kept in step with the state about to be set, so that the next scroll goes on from there and
    // the bars don't jump.
    topScrollOffset = away ? MaxScrollOffset : 0;
    views::View::animate(TopBarsSettleDuration, [&] {
        // Raised inside the block, around the call itself, so that reports caused by the inset
        // change are ignored here too.
        topBarsBusy = true;
        setTopBarsState(away ? 0 : 1);
        topBarsBusy = false;
    });
}

// Resets the bars before measuring, since scrolling to the top ends with them whole. The sum
// matches updateInsets for whole bars with the sub-menu shown: a plate of 44 gives 133 plus the
// notices and the filter bar.
double WheelsMenuViewController::primaryViewRequestInsetForScrollToTop() {
    resetTopPartMovement();
    return topStatusBarPlateView_->bounds().height() + 105 - 16 + noticesView_->bounds().height() +
           dentFiltersView_->bounds().height();
}

void WheelsMenuViewController::hideSubMenu(bool hide) {
    subMenuView_->setAlpha(hide ? 0 : 1);
    subMenuShadowView_->setHidden(hide);
    subMenuOffset_ = hide ? -66 : -16;
    // Set before the reset: setTopBarsState reads it and would otherwise put the offset of a
    // hidden sub-menu back to -16.
    subMenuHidden_ = hide;
    resetTopPartMovement();
}

// Sets the offsets directly, without a bar state. The top bar goes to -75, further than the -55 of
// scrolling. With the plate's alpha at 0, barsBottom no longer stops at the plate's height.
void WheelsMenuViewController::animateNormalToFullScreen() {
    hideTabBar(true, nullptr);
    views::View::animate(0.5, [&] {
        menuOffset_ = -75;
        topBarOffset_ = -75;
        subMenuOffset_ = -66;
        for (auto* v : {static_cast<views::View*>(dentFiltersView_.get()), static_cast<views::View*>(noticesView_.get()), topStatusBarPlateView_.get()}) v->setAlpha(0);
        layoutScene();
    });
}

// Gives the offsets the values they have at state 1 and makes the plate, the notices and the
// filter bar visible again.
void WheelsMenuViewController::animateFullToNormalScreen() {
    showTabBar(true, nullptr);
    views::View::animate(0.5, [&] {
        menuOffset_ = 0;
        topBarOffset_ = 0;
        subMenuOffset_ = -16;
        for (auto* v : {static_cast<views::View*>(dentFiltersView_.get()), static_cast<views::View*>(noticesView_.get()), topStatusBarPlateView_.get()}) v->setAlpha(1);
        layoutScene();
    });
}

// Multi-select.

void WheelsMenuViewController::multiSelectButtonPressed() {
    // Held in a local, so the controller lives through the calls below even if the member changes
    // meanwhile.
    auto active = activeViewController_;
    if (!active) return;
    std::weak_ptr<WheelsMenuViewController> weak = std::static_pointer_cast<WheelsMenuViewController>(shared_from_this());
    if (!isMultiSelecting_) {
        isMultiSelecting_ = true;
        active->multiSelectActivation(true);
        // Decides which bar slides in, multiSelectBars_[t - 1]. A type outside 1 to 3 starts the
        // mode with neither bar nor title.
        long t = active->queryMultiSelectBarType();
        // The third bar mixes two rules: its first button follows the number of selected items,
        // the rest follow the view.
        if (t == 3) {
            multiSelectCountChanged();
            updateMultiSelectBar3Buttons();
            setMultiSelectModeColors();
        } else if (t == 2) {
            updateMultiSelectBar2Buttons();
            setMultiSelectModeColors();
        } else if (t == 1) {
            multiSelectCountChanged();
            setMultiSelectModeColors();
        }
        closeButton_->setAlpha(1);
        multiSelectButton_->setAlpha(0);
        // The regular buttons leave first; the bar follows in a second animation, started by the
        // completion block.
        views::View::animate(0.3, [&] {
            for (views::View* v : {static_cast<views::View*>(burgerButton_.get()), static_cast<views::View*>(backButton_.get()),
                                   static_cast<views::View*>(tagSearchButton_.get())})
                v->setAlpha(0);
            categoryButtonShift_ = 100;
            menuOffset_ = -75;
            if (t >= 1 && t <= 3) setTopTitle("Select");
            layoutScene();
        }, [weak, t](bool) {
            auto me = weak.lock();
            // Guards the index below as well as the weak pointer.
            if (!me || t < 1 || t > 3) return;
            views::View::animate(0.3, [&] {
                me->multiSelectBars_[t - 1].offset = 0;
                me->layoutScene();
            });
        });
        return;
    }
    // Cleared before applyCurrentModeColors and the animations, so that what they call finds the
    // mode already ended.
    isMultiSelecting_ = false;
    active->multiSelectActivation(false);
    applyCurrentModeColors();
    closeButton_->setAlpha(0);
    multiSelectButton_->setAlpha(1);
    views::View::animate(0.3, [&] {
        // All bars are sent out, whichever was in use; for those already out nothing changes.
        for (auto& bar : multiSelectBars_) bar.offset = -160;
        layoutScene();
    }, [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        views::View::animate(0.3, [&] {
            for (views::View* v : {static_cast<views::View*>(me->burgerButton_.get()), static_cast<views::View*>(me->backButton_.get()),
                                   static_cast<views::View*>(me->tagSearchButton_.get())})
                v->setAlpha(1);
            // Replaces the selection count in the title with the regular one.
            me->titleUpdateRequest();
            me->categoryButtonShift_ = 0;
            me->menuOffset_ = 0;
            me->layoutScene();
        });
    });
}

// Leaves the mode at once after a finished action, without the staged animations of the button. It
// works without an active view too; the bars and buttons are still reset.
void WheelsMenuViewController::multiSelectDone() {
    isMultiSelecting_ = false;
    if (activeViewController_) activeViewController_->multiSelectDone();
    for (auto& bar : multiSelectBars_) bar.offset = -160;
    for (views::View* v : {static_cast<views::View*>(burgerButton_.get()), static_cast<views::View*>(backButton_.get()),
                           static_cast<views::View*>(tagSearchButton_.get()), static_cast<views::View*>(multiSelectButton_.get())})
        v->setAlpha(1);
    closeButton_->setAlpha(0);
    titleUpdateRequest();
    categoryButtonShift_ = 0;
    menuOffset_ = 0;
    applyCurrentModeColors();
    // Comes after the offsets and the shift have their final values, so one layout is enough.
    layoutScene();
}

// Refreshes the title and the buttons that depend on the count, asking the active view for number
// and type anew. For example, 3 gives "3 items selected" with type 1 or 3 and "3 contacts
// selected" with type 2.
void WheelsMenuViewController::multiSelectCountChanged() {
    if (!activeViewController_) return;
    long n = activeViewController_->getMultiSelectCount();
    long t = activeViewController_->queryMultiSelectBarType();
    if (t == 1 || t == 3) {
        setTopTitle(n == 0 ? "Select" : n == 1 ? "1 item selected" : std::to_string(n) + " items selected");
        // The first bar's buttons need at least one item, while the first button of the third bar
        // needs exactly one.
        for (auto& button : multiSelectBars_[0].buttons) button->setEnabled(n > 0);
        multiSelectBars_[2].buttons[0]->setEnabled(n == 1);
    } else if (t == 2) {
        setTopTitle(n == 0 ? "Select" : n == 1 ? "1 contact selected" : std::to_string(n) + " contacts selected");
    }
}

// Has an effect in multi-select mode with an active view. These checks also cover the two methods
// it calls, which use the view without testing it.
void WheelsMenuViewController::updateMultiSelectButtons() {
    if (!isMultiSelecting_ || !activeViewController_) return;
    long t = activeViewController_->queryMultiSelectBarType();
    if (t == 3) updateMultiSelectBar3Buttons();
    else if (t == 2) updateMultiSelectBar2Buttons();
}

void WheelsMenuViewController::updateMultiSelectBar2Buttons() {
    for (int i = 0; i < 3; ++i) multiSelectBars_[1].buttons[i]->setEnabled(activeViewController_->multiSelectButtonIsEnabled(i));
}

// Button 0 belongs to multiSelectCountChanged, so the view's answers 0 to 2 go to buttons 1 to 3.
void WheelsMenuViewController::updateMultiSelectBar3Buttons() {
    for (int i = 0; i < 3; ++i) multiSelectBars_[2].buttons[i + 1]->setEnabled(activeViewController_->multiSelectButtonIsEnabled(i));
}

// Generates the button handlers, which differ just in the command they pass on; without an active
// view a press does nothing. The second argument has to be a method of the active view's class,
// and its name may differ from the first.
#define FORWARD(action, command) \
    void WheelsMenuViewController::action() { if (activeViewController_) activeViewController_->command(); }
FORWARD(multiSelectShareButtonPressed, multiSelectShareButtonPressed)
FORWARD(multiSelectCreateButtonPressed, multiSelectCreateButtonPressed)
FORWARD(multiSelectTagButtonPressed, multiSelectTagEditPressed)
FORWARD(multiSelectMergeButtonPressed, multiSelectMergeButtonPressed)
FORWARD(multiSelectHideButtonPressed, multiSelectHideButtonPressed)
FORWARD(multiSelectEditButtonPressed, multiSelectEditButtonPressed)
FORWARD(multiSelectFavoriteButtonPressed, multiSelectSaveButtonPressed)
FORWARD(multiSelectDeleteButtonPressed, multiSelectDeleteButtonPressed)
#undef FORWARD

}  // namespace murvel
