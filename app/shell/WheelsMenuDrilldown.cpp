// The root container's drill-down stack: a primary view pushed with a narrower filter, popped back with
// the slide of its snapshot, and the back and menu buttons that go with it.
#include "shell/WheelsMenuViewController.h"

#include "shell/WheelsMenuViewController.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "model/FilterManager.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/NoticesView.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

constexpr double DrilldownDuration = 0.5;

// Renders at the screen's scale, so that the picture is as sharp as the view it stands in for
// during a slide.
std::shared_ptr<gfx::Image> snapshotOf(const views::View& view) {
    return views::Renderer::snapshot(view, views::Screen::main().scale());
}

void moveBy(views::View& view, double dx) {
    gfx::Rect frame = view.frame();
    view.setFrame({frame.x() + dx, frame.y(), frame.width(), frame.height()});
}

}  // namespace

// Drill-down.

std::string WheelsMenuViewController::stackIdForCurrentView() const {
    // The id is read from the menu, so it has to be taken before setupDrilldownMenu selects
    // another item.
    std::string id = mainMenuView_->selectedMenuId();
    if (id != ColoredTabBarView::NoSelection) return id;
    // The people and tags views have no menu item: the entry records their own id so that popping returns
    // there.
    for (const auto& [viewId, controller] : primaryViewControllers_)
        if (controller == activeViewController_) return viewId;
    // Without a matching controller the id is still NoSelection.
    return id;
}

// Records the filter now held by the FilterManager as the one to return to.
void WheelsMenuViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) {
    pushNewPrimaryView(viewId, std::move(newFilter), FilterManager::manager().dentFilter());
}

// Shown from two entries on; with a single entry, going back one step and going back all the way
// are the same. To be called after a change in the stack's depth.
void WheelsMenuViewController::updateRewindButton() {
    rewindButton_->setAlpha(viewControllerStack_.size() >= 2 ? 1 : 0);
}

// Opens viewId with a fresh controller under newFilter and records what popping needs to undo it.
// An id without a storyboard entry is ignored. The new controller becomes the active one when the
// slide has ended, not before.
void WheelsMenuViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter,
                                                  DentFilterPtr oldFilter) {
    if (!primaryStoryboardIds_.count(viewId)) return;
    auto root = view();
    double W = root->bounds().width();
    auto snapshot = std::make_shared<views::ImageView>(snapshotOf(*root));
    // The snapshot lies one width to the left inside the root. Once the root is moved right by W
    // the picture stands exactly where the screen was: with W = 400, -400 + 400 = 0.
    snapshot->setFrame({root->bounds().x() - W, root->bounds().y(), W, root->bounds().height()});
    root->insertSubviewBelow(snapshot, primaryContainerView_.get());
    auto dimming = views::View::create(snapshot->bounds());
    dimming->setBackgroundColor(gfx::Color::black());
    dimming->setAlpha(0);
    snapshot->addSubview(dimming);

    // Recorded before the fresh controller is loaded, while the old one for viewId can still be
    // looked up. The entry keeps it alive until restoreReplaced puts it back.
    viewControllerStack_.push_back(
        {oldFilter, stackIdForCurrentView(), viewId, primaryViewController(viewId), {}});
    setFilterHolderAndBar(newFilter);
    auto fresh = loadPrimaryViewController(viewId);
    // Nothing has moved yet, so a failed load is undone by dropping the entry and the snapshot and
    // setting the old filter again.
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

    auto previous = activeViewController_;
    fresh->beginAppearanceTransition(views::Appearing, views::Animated);
    if (previous) previous->beginAppearanceTransition(views::Disappearing, views::Animated);
    fresh->endAppearanceTransition();
    if (previous) previous->endAppearanceTransition();

    auto weak = base::weakSelf(this);
    // The first block captures locals by reference and so must run before this method returns; the
    // completion block outlives it and holds its own copies, with the container held weakly.
    views::View::animate(
        DrilldownDuration,
        [&] {
            moveBy(*root, -W);
            // The root travels W to the left while the snapshot ends at -W / 2, so the old screen
            // moves at half the speed of the new one. With W = 400 it ends 200 to the left,
            // dimmed.
            snapshot->setFrame({-W / 2, 0, W, root->bounds().height()});
            dimming->setAlpha(0.7);
        },
        [weak, snapshot, dimming, previous, fresh, viewId, newFilter](bool) {
            auto me = weak.lock();
            snapshot->removeFromSuperview();
            if (!me) return;
            // The outgoing view is hidden after the slide, unless the same controller is still the
            // one in use.
            if (previous && previous != fresh) {
                previous->view()->setAlpha(0);
                previous->view()->setHidden(true);
            }
            me->primaryViewControllers_[viewId] = fresh;
            me->activeViewController_ = fresh;
            me->primaryViewChanged(*fresh);
            dimming->removeFromSuperview();
            ShellHooks::installed().hintDrilldown();
            // Iterates over a copy, so that a controller that changes the table while updating
            // doesn't disturb the loop.
            auto views = me->primaryViewControllers_;
            for (auto& [id, controller] : views) controller->updateWithFilter(newFilter, true);
        });
    setupDrilldownMenu(viewId);
}

// Drills down within the view already shown: the view stays and the two bars slide, the old ones
// as pictures and the real ones following from the right.
void WheelsMenuViewController::pushCurrentPrimaryViewWithNewFilter(DentFilterPtr newFilter,
                                                                   DentFilterPtr oldFilter) {
    std::string current = stackIdForCurrentView();
    auto root = view();
    double W = root->bounds().width();
    auto topShot = std::make_shared<views::ImageView>(snapshotOf(*topView_));
    topShot->setFrame(topView_->frame());
    auto menuShot = std::make_shared<views::ImageView>(snapshotOf(*mainMenuView_));
    menuShot->setFrame(mainMenuView_->frame());
    root->addSubview(topShot);
    root->addSubview(menuShot);
    moveBy(*topView_, W);
    moveBy(*mainMenuView_, W);

    // No replaced controller is recorded, so restoreReplaced leaves the table alone when this
    // entry is popped; the filter and the menu item are still restored.
    viewControllerStack_.push_back({oldFilter, current, current, nullptr, {}});
    setFilterHolderAndBar(newFilter);
    configureBackAndMenuButtons();
    setDrilldownModeColors();
    updateRewindButton();

    auto weak = base::weakSelf(this);
    views::View::animate(
        DrilldownDuration,
        [&] {
            moveBy(*topView_, -W);
            moveBy(*mainMenuView_, -W);
            moveBy(*topShot, -W);
            moveBy(*menuShot, -W);
        },
        [weak, topShot, menuShot, current, newFilter](bool) {
            topShot->removeFromSuperview();
            menuShot->removeFromSuperview();
            auto me = weak.lock();
            if (!me) return;
            ShellHooks::installed().hintDrilldown();
            auto views = me->primaryViewControllers_;
            for (auto& [id, controller] : views)
                if (id != current) controller->updateWithFilter(newFilter, true);
        });
    setupDrilldownMenu(current);
}

void WheelsMenuViewController::popPrimaryView() {
    if (viewControllerStack_.empty()) return;
    popPrimaryViewWithSnapshot(snapshotOf(*view()));
}

void WheelsMenuViewController::backButtonPressed() {
    // An open feed subview takes the press, even with an empty block; the drill-down stack is left
    // as it is.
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
    if (!entry.replacedViewController) return;
    if (auto fresh = table[entry.replacedMenuId]) {
        fresh->view()->removeFromSuperview();
        fresh->removeFromParent();
    }
    table[entry.replacedMenuId] = entry.replacedViewController;
}
}  // namespace

// Undoes the last push. The state is switched at once, hidden behind the given picture of the old
// screen, which then slides off to the right. The picture has to be taken by the caller before
// anything changes.
void WheelsMenuViewController::popPrimaryViewWithSnapshot(std::shared_ptr<gfx::Image> image) {
    if (viewControllerStack_.empty()) return;
    auto root = view();
    double W = root->bounds().width();
    auto dimming = views::View::create(primaryContainerView_->bounds());
    dimming->setBackgroundColor(gfx::Color::black());
    dimming->setAlpha(0.7);
    root->addSubview(dimming);
    auto shot = std::make_shared<views::ImageView>(image);
    shot->setFrame({root->bounds().x() + W / 2, root->bounds().y(), W, root->bounds().height()});
    root->addSubview(shot);

    DrilldownStackObject entry = viewControllerStack_.back();
    viewControllerStack_.pop_back();
    // Asked before restoreReplaced, because afterwards the table holds the older controller under
    // this id and the comparison would fail.
    bool freshWasActive =
        entry.replacedViewController && activeViewController_ == primaryViewController(entry.replacedMenuId);
    restoreReplaced(primaryViewControllers_, entry);
    if (freshWasActive) activeViewController_ = nullptr;  // removed: nothing to tell it
    auto views = primaryViewControllers_;
    for (auto& [id, controller] : views) controller->updateWithFilter(entry.dentFilter, false);
    setFilterHolderAndBar(entry.dentFilter);
    switchToViewController(primaryViewController(entry.selectedMenuId));
    updateRewindButton();
    // With entries left the drill-down menu, its colours and the back button stay; the regular set
    // returns with the last entry. The item is selected below, after the menu has been set up
    // again.
    if (viewControllerStack_.empty()) {
        configureBackAndMenuButtons();
        setupMainMenu();
        setRegularModeColors();
    }
    mainMenuView_->selectMenuItemWithId(entry.selectedMenuId, true);

    double half = primaryContainerView_->bounds().width() / 2;
    // The picture starts at W / 2 in a root moved left by half, so it covers the screen at first:
    // with W = 400, 200 - 200 = 0. It then leaves by a full width while the view beneath moves by
    // half.
    moveBy(*root, -half);
    views::View::animate(
        DrilldownDuration,
        [&] {
            moveBy(*root, half);
            shot->setFrame({W, 0, W, root->bounds().height()});
            dimming->setAlpha(0);
        },
        [shot, dimming, wayBack = entry.wayBack](bool) {
            shot->removeFromSuperview();
            dimming->removeFromSuperview();
            if (wayBack) wayBack();
        });
}

// Attaches to the newest entry, so it belongs after the push. The block runs when the slide of
// that entry's pop has ended.
void WheelsMenuViewController::setWayBackForLastDrilldown(std::function<void()> wayBack) {
    if (!viewControllerStack_.empty()) viewControllerStack_.back().wayBack = std::move(wayBack);
}

// Drops the upper entries without animation and pops the bottom one with a slide. With filters A,
// B, C pushed in turn the entries hold A and B; B is dropped and the views get A. Of the way-back
// blocks, the bottom entry's is the one that runs.
void WheelsMenuViewController::popAllPrimaryViews() {
    if (viewControllerStack_.empty()) return;
    auto image = snapshotOf(*view());
    while (viewControllerStack_.size() > 1) {
        DrilldownStackObject entry = viewControllerStack_.back();
        viewControllerStack_.pop_back();
        if (entry.replacedViewController &&
            activeViewController_ == primaryViewController(entry.replacedMenuId))
            activeViewController_ = nullptr;
        restoreReplaced(primaryViewControllers_, entry);
    }
    popPrimaryViewWithSnapshot(image);
}

void WheelsMenuViewController::setupDrilldownMenu(const std::string& id) {
    if (drilldownMenuConfiguration_.empty()) {
        drilldownMenuConfiguration_ = primaryViewMenuItems();
        // The older-record list has no other way in: it pages the same records back from the present.
        drilldownMenuConfiguration_.push_back(
            primaryViewMenuItem("older", shellIcon("tab_feed_icon"), "Older", Theme::brand()));
    }
    // Each item is a sixth of the width, centred, as wide as the main menu's: the fourth item ("Older") takes
    // from the margins, not from the items, so that every label fits whole.
    const double W = view()->bounds().width();
    const double items = static_cast<double>(drilldownMenuConfiguration_.size());
    // For W = 375 and four items, the items take 250 and half of the remaining 125 is 62.5,
    // rounded up to 63.
    mainMenuView_->configureMenu(drilldownMenuConfiguration_, std::ceil((W - items * W / 6) / 2));
    mainMenuView_->layoutIfNeeded();
    mainMenuView_->selectMenuItemWithId(id, true);
}

void WheelsMenuViewController::configureBackAndMenuButtons() {
    bool back = inFeedSubview_ || !viewControllerStack_.empty();
    burgerButton_->setHidden(back);
    backButton_->setHidden(!back);
}

void WheelsMenuViewController::setFeedTagMode(bool on, std::function<void()> onBack) {
    inFeedSubview_ = on;
    // Set before configureBackAndMenuButtons, which reads inFeedSubview_. Leaving the mode keeps
    // the back button if the stack still has entries.
    inFeedSubviewBackBlock_ = std::move(onBack);
    menuOffset_ = on ? -75 : 0;
    layoutScene();
    configureBackAndMenuButtons();
}

}  // namespace murvel
