// The people view in the shell, as it opens on the sample archive in each of its three orders, the merge
// screen over it with two duplicates chosen, the people popup, and the feed with the contact strip above
// its first cards. Every request goes to the stand-in backend's command table in-process.
#include <algorithm>
#include <map>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/people/MergeContactViewController.h"
#include "ViewControllers/people/PeoplePopupViewController.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "model/PeopleSelection.h"
#include "shell/MainStoryboard.h"
#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "views/Storyboard.h"

namespace page_PeopleView {

using murvel::PeopleViewController;

// The shell on the sample archive, switched to the view `viewId`; `build` runs with the root container.
void shellPage(lookbook::Stage& stage, const std::string& viewId,
               const std::function<void(const std::shared_ptr<murvel::WheelsMenuViewController>&)>& build) {
    // The shell is a local that lives until this function returns, so the callback and both waits
    // run while it exists. That also lets the callers' lambdas capture the stage by reference,
    // since nothing here keeps them for later.
    lookbook::BackendShell shell(stage, [] {
        murvel::installFeed();
        murvel::installPeople();
    });
    // Without a root container the view switch and the callback are skipped, yet the page still
    // ends normally after the last wait.
    if (auto root = shell.root()) {
        root->showPrimaryViewWithId(viewId);
        // The callback looks up the active controller at once, so the switch gets time to take
        // effect first.
        stage.advance(1.5);
        build(root);
    }
    // Gives whatever the callback started time to settle. It adds to the waits of the callback
    // itself, which counts when a page wants to show a certain moment of an animation.
    stage.advance(1.5);
}

// Yields null when the active controller is of another class, so callers test the result before
// touching the people view. It has to be asked for after the switch in shellPage, as it reads
// whichever controller is active at that moment.
std::shared_ptr<PeopleViewController> peopleOf(
    const std::shared_ptr<murvel::WheelsMenuViewController>& root) {
    return std::dynamic_pointer_cast<PeopleViewController>(root->activeViewController());
}

void orderPage(lookbook::Stage& stage, long subMenuItem) {
    shellPage(stage, "people", [&](const auto& root) {
        auto people = peopleOf(root);
        // Item 0 stands for the order the view opens in, so there is nothing to select and the
        // page shows the view untouched.
        if (!people || subMenuItem == 0) return;
        // The controller and the menu are told separately: the first call changes the order, the
        // second marks the same item in the menu. The menu may be absent, in which case the order
        // still changes.
        people->subMenuItemSelected(subMenuItem);
        if (root->subMenuView()) root->subMenuView()->selectMenuItem(subMenuItem);
        stage.advance(1.5);
    });
}

lookbook::Page common("people", "The people view as it opens: the most common people of the sample archive",
                      [](lookbook::Stage& stage) { orderPage(stage, 0); });
lookbook::Page latest("people-latest", "The people view in the order \"Latest\", in sections per time span",
                      [](lookbook::Stage& stage) { orderPage(stage, 1); });
lookbook::Page all("people-all",
                   "The people view in the order \"All\", by initial with the alphabet scrubber",
                   [](lookbook::Stage& stage) { orderPage(stage, 2); });

lookbook::Page loading("people-loading", "The people view's silhouette loading animation",
                       [](lookbook::Stage& stage) {
                           shellPage(stage, "people", [&](const auto& root) {
                               auto people = peopleOf(root);
                               if (!people) return;
                               // The cover as it runs before a first page arrives, laid out like the grid
                               // below it.
                               auto cover = std::make_shared<murvel::AnimatedPeopleLoadingView>(
                                   people->view()->bounds());
                               // The cover takes its layout from the live collection, so the
                               // template is set before the animation starts.
                               cover->setTemplateView(people->collection());
                               people->view()->addSubview(cover);
                               cover->startAnimation();
                               // Together with the closing wait in shellPage the animation has run
                               // for 3 + 1.5 = 4.5 seconds when the page is done.
                               stage.advance(3);
                           });
                       });

// Two people of the sample archive that share a name, selected for merging, with the choices made.
lookbook::Page merge(
    "people-merge", "The merge screen over the people view, two duplicates chosen",
    [](lookbook::Stage& stage) {
        shellPage(stage, "people", [&](const auto& root) {
            auto people = peopleOf(root);
            if (!people) return;
            // Switches to the order "All" before the data is read, since the search for duplicates
            // below walks the sections of whichever order is loaded.
            people->subMenuItemSelected(2);
            if (root->subMenuView()) root->subMenuView()->selectMenuItem(2);
            stage.advance(1.5);
            // The first pair of people with the same name, loaded into place.
            std::map<std::string, std::vector<std::shared_ptr<murvel::PeopleCellData>>> byName;
            // Placeholders and people without a name are left out. The name test also guards the
            // dereference that makes the map key.
            for (const auto& section : *people->data().data())
                for (const auto& item : section)
                    if (!item->isPlaceholder() && item->fullName()) byName[*item->fullName()].push_back(item);
            std::vector<std::shared_ptr<murvel::PeopleCellData>> pair;
            // The map is sorted by name, so the choice is the same on each run with the same data:
            // the first name in string order that has two or more entries and whose first entry
            // has an image URL. If "Ann" occurs once, "Bo" twice without a picture and "Cy" three
            // times with one, the pair is the first two entries of "Cy".
            for (const auto& [name, items] : byName)
                if (items.size() > 1 && items[0]->imageURL()) {
                    pair = {items[0], items[1]};
                    break;
                }
            if (pair.empty()) return;
            // Pictures are requested ahead of the merge, so that the test for a cached image
            // further down has a chance to find one.
            for (const auto& item : pair) item->requestImageWithCompletion(nullptr, nullptr);
            stage.advance(0.5);
            // Selection mode is entered before people are toggled, with a pause for the change to
            // show.
            root->multiSelectButtonPressed();
            stage.advance(0.6);
            // Toggling selects a person just when that person was not selected before, so this
            // relies on the selection starting out without these two.
            for (const auto& item : pair) people->peopleSelection()->togglePerson(item);
            people->multiSelectMergeButtonPressed();
            stage.advance(1);
            // The merge screen is reached by following the chain of presented controllers from the
            // window's root to its end, whatever lies between. The loop also copes with a window
            // without a root, leaving the pointer null for the cast below.
            std::shared_ptr<views::ViewController> top = stage.window->rootViewController();
            while (top && top->presentedViewController()) top = top->presentedViewController();
            auto screen = std::dynamic_pointer_cast<murvel::MergeContactViewController>(top);
            // Stops if the topmost controller is another screen or has fewer than two people,
            // because the choices below index persons 0 and 1.
            if (!screen || screen->persons().size() < 2) return;
            // Prefers the first person's picture if it is cached and falls back to the second
            // person without checking that one. As the name is taken from the second person, a
            // cached first picture makes the merged contact draw on both.
            screen->selectForPicture(screen->persons()[screen->persons()[0]->cachedImage() ? 0 : 1]);
            screen->selectForName(screen->persons()[1]);
            stage.advance(0.5);
        });
    });

lookbook::Page popup("people-popup", "The people popup over the feed, opened from the contact strip",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, "feed", [&](const auto& root) {
                             auto feed = root->activeViewController();
                             auto controller =
                                 views::Storyboard(PeopleViewController::StoryboardName)
                                     .instantiate(murvel::PeoplePopupViewController::kSceneIdentifier);
                             // Both are needed: the feed to present from and the popup to present.
                             // If either is null, the page is left showing the shell.
                             if (!feed || !controller) return;
                             feed->present(controller, true);
                             stage.advance(2.5);
                         });
                     });

lookbook::Page strip("contact-strip", "The feed with the contact strip above its first cards",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, "feed", [&](const auto& root) {
                             // Adds to the wait of shellPage, so the feed has had 1.5 + 1.5 = 3
                             // seconds before the wait for its photos begins.
                             stage.advance(1.5);
                             lookbook::waitForFeedPhotos(stage, *root);
                         });
                     });

}  // namespace page_PeopleView
