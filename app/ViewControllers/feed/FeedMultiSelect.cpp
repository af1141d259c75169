// The feed's multi-select actions: share, create, tag and hide the selected records, and the end of the mode.
#include "ViewControllers/feed/FeedV2ViewController.h"

#include <string>

#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "model/DentCollection.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelWaitViewController.h"
#include "views/Storyboard.h"

namespace murvel {

// Puts up the tag editor for the selected records. The mode ends from the editor's done callback;
// when the scene or the editor cannot be had, the method returns quietly and the selection stays
// as it was.
void FeedV2ViewController::multiSelectTagEditPressed() {
    auto weak = base::weakSelf(this);
    dataSource_->multiSelectedDentsWithCompletion([weak](std::vector<DentPtr> dents) {
        // The thread the completion runs on is not assumed: everything that touches views is moved
        // to the main queue, and the feed is looked up there because it may have gone while the
        // records were fetched.
        base::DispatchQueue::main()->async([weak, dents = std::move(dents)] {
            auto s = weak.lock();
            if (!s || !views::Storyboard::hasScene(EditMultiTagsViewController::kStoryboard,
                                                   EditMultiTagsViewController::kSceneIdentifier))
                return;
            auto editor = std::dynamic_pointer_cast<EditMultiTagsViewController>(
                views::Storyboard(EditMultiTagsViewController::kStoryboard)
                    .instantiate(EditMultiTagsViewController::kSceneIdentifier));
            if (!editor) return;
            editor->setSelection(dents);
            // Held weakly, so that an editor that keeps this handler does not keep the feed alive
            // through it.
            editor->setOnDone([weak] {
                if (auto feed = weak.lock()) feed->finishMultiSelect();
            });
            s->present(editor, true);
        });
    });
}

// The data source must change before the reload: a cell reads the mode and its own mark from its
// delegate when it is configured, so cells on screen show the change once they are configured
// again.
void FeedV2ViewController::multiSelectActivation(bool on) {
    dataSource_->multiSelectActivation(on);
    collectionView_->reloadData();
}

void FeedV2ViewController::multiSelectDone() {
    multiSelectActivation(false);
}

void FeedV2ViewController::finishMultiSelect() {
    // The container leaves multi-select and ends it here; without one, end it directly.
    if (auto* host = primaryHost()) {
        host->multiSelectDone();
    } else {
        multiSelectDone();
    }
}

// Gives 0 while there is no data source, so it may be asked before the feed is set up.
long FeedV2ViewController::getMultiSelectCount() {
    return dataSource_ ? dataSource_->getMultiSelectCount() : 0;
}

// Checks the limit twice: here on the selected count, before any fetch and without a message, and
// in `finish` on the records that arrived, whose number can be larger.
void FeedV2ViewController::multiSelectShareButtonPressed() {
    if (getMultiSelectCount() > static_cast<long>(MaximumShareCount)) return;
    std::shared_ptr<views::ViewController> wait = MurvelWaitViewController::createInstanceForDarkAppearance();
    if (wait) present(wait, true);
    // The pending fetch refers to the wait screen weakly and so does not hold it once it has been
    // closed.
    std::weak_ptr<views::ViewController> weakWait = wait;
    auto weak = base::weakSelf(this);
    dataSource_->multiSelectedDentsWithCompletion([weak, weakWait](std::vector<DentPtr> dents) {
        base::DispatchQueue::main()->async([weak, weakWait, dents = std::move(dents)] {
            auto s = weak.lock();
            if (!s) return;
            // Can run after the dismissal's animation, so it looks the feed up again instead of
            // keeping the pointer found above.
            auto finish = [weak, dents] {
                auto s = weak.lock();
                if (!s) return;
                // A session adds its plays: a selection that grew past the limit is not shared.
                if (dents.size() > MaximumShareCount) {
                    auto message =
                        "At most " + std::to_string(MaximumShareCount) + " items can be shared at once.";
                    if (s->showNotice) s->showNotice(message);
                    base::Log::info("%s", message.c_str());
                } else if (s->shareDents) {
                    s->shareDents(dents);
                } else {
                    auto collection = std::make_shared<DentCollection>(dents, "Feed selection");
                    WheelActionView2Controller::shareItem(collection, s, "multiselect", "act", [weak] {
                        if (auto feed = weak.lock()) feed->finishMultiSelect();
                    });
                    // Leaves before the call below: on this path the mode ends in the callback
                    // given to shareItem, not as soon as the share is asked for.
                    return;
                }
                // Reached after the notice and after the shareDents hook: a selection refused for
                // its size ends the mode too.
                s->finishMultiSelect();
            };
            // The wait screen is presented by the controller that owns the screen (the feed's container),
            // not by the feed itself: it goes before the share sheet can come.
            auto waitScreen = weakWait.lock();
            // Without a wait screen, or with one that is no longer presented, there is no
            // dismissal to wait for and `finish` runs directly.
            if (auto presenter = waitScreen ? waitScreen->presentingViewController() : nullptr) {
                presenter->dismiss(true, finish);
            } else {
                finish();
            }
        });
    });
}

// Hands the menu a filter for the selection rather than fetched records, so nothing is awaited
// from the data source. The mode ends when the menu has been presented, whatever is then chosen in
// it.
void FeedV2ViewController::multiSelectCreateButtonPressed() {
    std::shared_ptr<SlidingActionMenuViewController> menu;
    if (views::Storyboard::hasScene(SlidingActionMenuViewController::kStoryboard,
                                    SlidingActionMenuViewController::kSceneIdentifier))
        menu = std::dynamic_pointer_cast<SlidingActionMenuViewController>(
            views::Storyboard(SlidingActionMenuViewController::kStoryboard)
                .instantiate(SlidingActionMenuViewController::kSceneIdentifier));
    if (!menu) return;
    menu->setFilter(dataSource_->multiSelectedFilter());
    menu->mixpanelView = "multiselect";
    auto weak = base::weakSelf(this);
    auto showMenu = [weak, menu] {
        auto s = weak.lock();
        if (!s) return;
        s->present(menu, true, [weak] {
            if (auto feed = weak.lock()) feed->finishMultiSelect();
        });
    };
    // The wait screen shows while the menu is made; the menu follows once it has come and gone.
    std::shared_ptr<views::ViewController> wait = MurvelWaitViewController::createInstanceForDarkAppearance();
    if (!wait) return showMenu();
    // Each step starts in the completion of the one before: wait screen up, wait screen gone, menu
    // up. This keeps the menu from being presented while the wait screen is still there.
    present(wait, true, [weak, showMenu] {
        if (auto s = weak.lock()) s->dismiss(true, showMenu);
    });
}

// Only asks for confirmation; the mode goes on while the box is open and ends in
// hideDentCompleted.
void FeedV2ViewController::multiSelectHideButtonPressed() {
    auto weak = base::weakSelf(this);
    dataSource_->multiSelectedDentsWithCompletion([weak](std::vector<DentPtr> dents) {
        base::DispatchQueue::main()->async([weak, dents = std::move(dents)] {
            auto s = weak.lock();
            if (!s ||
                !views::Storyboard::hasScene("Main", HideDentConfirmationViewController::kSceneIdentifier))
                return;
            auto box = std::dynamic_pointer_cast<HideDentConfirmationViewController>(
                views::Storyboard("Main").instantiate(HideDentConfirmationViewController::kSceneIdentifier));
            if (!box) return;
            // The aliasing constructor yields a pointer to the feed's delegate side that shares
            // the feed's own reference count, instead of starting a second count for the same
            // object.
            box->delegate = std::shared_ptr<HideDentConfirmationDelegate>(
                s, static_cast<HideDentConfirmationDelegate*>(s.get()));
            box->selection = dents;
            s->present(box, true);
        });
    });
}

// Ends the mode first, then loads the current filter again, because the cards at hand were fetched
// before the records were hidden.
void FeedV2ViewController::hideDentCompleted() {
    finishMultiSelect();
    dataSource_->loadDataWithFilter(myFilter);
}

}  // namespace murvel
