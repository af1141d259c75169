// The tags view in the shell on the sample archive's tags, in each of its three orders; the tag strip over the
// feed of a filter; and the tag popup the strip's open button brings up.
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "LoginController.h"
#include "base/AppPaths.h"
#include "model/DentFilter.h"
#include "shell/MainStoryboard.h"
#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/tags/TagsSetup.h"
#include "ViewControllers/tags/TagViewController.h"

namespace {

using lookbook::InProcessBackend;

// The shell on the sample archive with the feed and the tags view installed; `show` runs once it stands.
void shellPage(lookbook::Stage& stage, const std::function<void(murvel::WheelsMenuViewController&)>& show) {
    auto folder = std::filesystem::temp_directory_path() / ("murvel-lookbook-tags-" + std::to_string(::getpid()));
    base::AppPaths::setRoot(folder);
    auto backend = std::make_shared<InProcessBackend>();
    net::Transport::setDefault(backend);
    murvel::BackendURL::load(std::string(InProcessBackend::Origin) + "/Vello/");
    murvel::LoginController::controller().setSessionId(backend->session());
    murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    // The screens themselves, without the first-use hints that entering them and drilling down bring up.
    auto& hints = murvel::WheelsMenuHooks::installed().hintViewEntered;
    auto& drilldownHint = murvel::WheelsMenuHooks::installed().hintDrilldown;
    auto savedHints = hints;
    auto savedDrilldownHint = drilldownHint;
    hints = nullptr;
    drilldownHint = nullptr;
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    murvel::installFeed();
    murvel::installTags();
    stage.window->setRootViewController(views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial());
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    stage.advance(2.5);  // the launch screen's time
    if (auto root = murvel::WheelsMenuViewController::getSingletonInstance()) show(*root);
    stage.advance(2);
    hints = savedHints;
    drilldownHint = savedDrilldownHint;
    views::Storyboard::clearRegistry();
    murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    net::Transport::setDefault(nullptr);
    murvel::BackendURL::load("");
    murvel::LoginController::controller().reset();
    base::AppPaths::setRoot(std::nullopt);
    std::filesystem::remove_all(folder);
}

void tagsInOrder(lookbook::Stage& stage, long subMenuItem) {
    shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
        root.showTagsView();
        stage.advance(2);
        auto tags = std::dynamic_pointer_cast<murvel::TagViewController>(root.activeViewController());
        if (tags && subMenuItem != 1) {
            if (root.subMenuView()) root.subMenuView()->selectMenuItem(subMenuItem);
            tags->subMenuItemSelected(subMenuItem);
            stage.advance(2);
        }
        if (tags && subMenuItem == 2) {
            // Scrolled on a little, as the person scrubs to a letter: the placeholders on screen fill in.
            tags->actionForScrubberDrag(3);
            tags->actionForScrubberDrag(-1);
            stage.advance(2);
        }
    });
}

lookbook::Page latest("tags-latest", "The tags view in the \"Latest\" order, sections by month of last use",
                      [](lookbook::Stage& stage) { tagsInOrder(stage, 1); });
lookbook::Page common("tags-most-common", "The tags view in the \"Most common\" order, bars shortening down the list",
                      [](lookbook::Stage& stage) { tagsInOrder(stage, 0); });
lookbook::Page all("tags-all", "The tags view in the \"All\" order with the alphabet scrubber, after scrubbing to D",
                   [](lookbook::Stage& stage) { tagsInOrder(stage, 2); });

murvel::DentFilterPtr photosFilter() { return murvel::DentFilter::withCategories({"media"}); }

lookbook::Page strip("tags-strip", "The feed of the photos with the tag strip above its first card",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
                             root.pushNewPrimaryView("feed", photosFilter());
                             stage.advance(3);
                         });
                     });

lookbook::Page popup("tags-popup", "The tag popup over the feed, opened from the tag strip's open button",
                     [](lookbook::Stage& stage) {
                         shellPage(stage, [&](murvel::WheelsMenuViewController& root) {
                             root.pushNewPrimaryView("feed", photosFilter());
                             stage.advance(3);
                             auto feed = std::dynamic_pointer_cast<murvel::FeedV2ViewController>(root.activeViewController());
                             if (feed && feed->tagResultView()) feed->tagResultView()->goModalButtonPressed();
                             stage.advance(3);
                         });
                     });

}  // namespace
