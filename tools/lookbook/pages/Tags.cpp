// The tags view in the shell on the sample archive's tags, in each of its three orders and while it loads;
// the tag strip over the feed of a filter; and the tag popup the strip's open button brings up.
#include <unistd.h>
#include <filesystem>
#include <functional>

#include "InProcessBackend.h"
#include "LoginController.h"
#include "LookBook.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/tags/TagViewController.h"
#include "ViewControllers/tags/TagsSetup.h"
#include "base/AppPaths.h"
#include "model/DentFilter.h"
#include "shell/MainStoryboard.h"
#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "views/Storyboard.h"

namespace page_Tags {

using lookbook::InProcessBackend;

// The shell on the sample archive with the feed and the tags view installed; `show` runs once it stands.
void shellPage(lookbook::Stage& stage, const std::function<void(murvel::WheelsMenuViewController&)>& show) {
    // The installers are passed in as a callback, so that the feed and the tags view are
    // registered at the point where BackendShell needs them. The shell is a local and lives until
    // the last advance below is done.
    lookbook::BackendShell shell(stage, [] {
        murvel::installFeed();
        murvel::installTags();
    });
    // Without a root `show` is skipped, and the page is drawn as the stage stands.
    if (auto root = shell.root()) show(*root);
    stage.advance(2);
}

// The item numbers are 0 for "Most common", 1 for "Latest" and 2 for "All". The view opens in
// order 1, so that page needs no selection.
void tagsInOrder(lookbook::Stage& stage, long subMenuItem) {
    shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
        root.showTagsView();
        stage.advance(2);
        // Null when some other view is active; the steps below are then left out.
        auto tags = std::dynamic_pointer_cast<murvel::TagViewController>(root.activeViewController());
        if (tags && subMenuItem != 1) {
            // The menu's mark and the controller's order are set separately: the first call moves
            // the mark, the second makes the list change. The menu may be missing, and the order
            // still changes.
            if (root.subMenuView()) root.subMenuView()->selectMenuItem(subMenuItem);
            tags->subMenuItemSelected(subMenuItem);
            stage.advance(2);
        }
        if (tags && subMenuItem == 2) {
            // Scrolled on a little, as the person scrubs to a letter: the placeholders on screen fill in.
            tags->actionForScrubberDrag(3);
            // The 3 before this is the letter's place counted from A = 0, so A, B, C, D gives D;
            // -1 names no letter and closes the drag.
            tags->actionForScrubberDrag(-1);
            // Time for the tags of the new position to load in place of their placeholders.
            stage.advance(2);
        }
    });
}

lookbook::Page latest("tags-latest", "The tags view in the \"Latest\" order, sections by month of last use",
                      [](lookbook::Stage& stage) { tagsInOrder(stage, 1); });
lookbook::Page common("tags-most-common",
                      "The tags view in the \"Most common\" order, bars shortening down the list",
                      [](lookbook::Stage& stage) { tagsInOrder(stage, 0); });
lookbook::Page all("tags-all",
                   "The tags view in the \"All\" order with the alphabet scrubber, after scrubbing to D",
                   [](lookbook::Stage& stage) { tagsInOrder(stage, 2); });

lookbook::Page loading("tags-loading",
                       "The tags view's loading animation: the people view's silhouettes on the tags grid",
                       [](lookbook::Stage& stage) {
                           shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
                               root.showTagsView();
                               stage.advance(2);
                               auto tags = std::dynamic_pointer_cast<murvel::TagViewController>(
                                   root.activeViewController());
                               // Returning here leaves the ordinary tags view on the page, as
                               // shellPage still advances the stage.
                               if (!tags || !tags->loadingView()) return;
                               // The cover as it runs before a first page arrives.
                               const auto& cover = tags->loadingView();
                               // By now the first page of tags has had two seconds to arrive, so
                               // the cover may be faded out. It is stopped, made opaque and
                               // started afresh, which runs the animation from its beginning.
                               cover->stopAnimation();
                               cover->setAlpha(1);
                               cover->startAnimation();
                               // Three seconds here and two more in shellPage: the picture shows
                               // the animation about five seconds in.
                               stage.advance(3);
                           });
                       });

// The strip and popup pages share this filter, so the popup opens over the same feed as the strip
// page shows.
murvel::DentFilterPtr photosFilter() {
    return murvel::DentFilter::withCategories({"media"});
}

lookbook::Page strip("tags-strip", "The feed of the photos with the tag strip above its first card",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
                             root.pushNewPrimaryView("feed", photosFilter());
                             stage.advance(3);
                             // Stage time alone may not be enough for photos, which load in the
                             // background, so the page waits for them explicitly.
                             lookbook::waitForFeedPhotos(stage, root);
                         });
                     });

lookbook::Page popup("tags-popup", "The tag popup over the feed, opened from the tag strip's open button",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
                             root.pushNewPrimaryView("feed", photosFilter());
                             stage.advance(3);
                             auto feed = std::dynamic_pointer_cast<murvel::FeedV2ViewController>(
                                 root.activeViewController());
                             // The strip exists only once the filtered feed has loaded, hence the
                             // three seconds before and the check here; without it the page shows
                             // the feed and no popup.
                             if (feed && feed->tagResultView()) feed->tagResultView()->goModalButtonPressed();
                             // Lets the popup open and fill before shellPage takes over again.
                             stage.advance(3);
                         });
                     });

}  // namespace page_Tags
