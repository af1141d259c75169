// The shell's status pieces over the main content: the connectivity banner, the burger badge with a count,
// and a first-use hint.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "PrimaryViewStandIns.h"
#include "base/NotificationCenter.h"
#include "shell/ApplicationHints.h"
#include "shell/MainStoryboard.h"
#include "shell/MasterBurgerBadge.h"
#include "shell/StatusBannerViewController.h"
#include "shell/StatusConstraints.h"
#include "views/Label.h"
#include "views/Storyboard.h"

// Stages the shell's status pieces for the look book. showMainShell registers the storyboard's
// scenes anew, makes the initial controller the window's root, lets the stage run idle, lays out
// and returns the root's view. The pages stand on a FeedShell instead: they put up a banner, post
// badge reports or trigger a hint, then advance the stage one second so that it shows. What
// outlives a page is cleaned up at its end: the storyboard registry after the banner and the
// badge, the parent view after the hint.
std::shared_ptr<views::View> lookbook::showMainShell(lookbook::Stage& stage) {
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    murvel::test::registerPrimaryViewStandIns();
    auto root = views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial();
    stage.window->setRootViewController(root);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    return root->view();
}

namespace page_ShellStatus {

lookbook::Page banner(
    "shell-connectivity-banner", "The connectivity banner while the server cannot be reached",
    [](lookbook::Stage& stage) {
        lookbook::FeedShell shell(stage);
        auto container = shell.container();
        auto controller =
            views::Storyboard("Main").instantiate(murvel::StatusBannerViewController::ConnectivityScene);
        auto view = controller->view();
        view->layer()->setCornerRadius(4);
        std::static_pointer_cast<views::Label>(view->viewWithTag(murvel::StatusBannerViewController::TextTag))
            ->setText(murvel::StatusBannerViewController::textResource("NetworkUnreachable"));
        // The view joins the container first, since the constraints made next tie the two
        // together.
        container->addSubview(view);
        auto constraints = std::make_shared<murvel::StatusConstraints>(
            view, container, murvel::StatusBannerViewController::Height);
        constraints->moveViewIn();
        stage.advance(1);
        views::Storyboard::clearRegistry();
    });

lookbook::Page badge(
    "shell-burger-badge", "The burger badge adding up two reports", [](lookbook::Stage& stage) {
        lookbook::FeedShell shell(stage);
        // Two names with a count of 1 apiece: the sum is 2, where a single report would give 1.
        for (const char* name : {"BackendProviderFailedBadge", "MobileUploadPermissionBadge"})
            base::NotificationCenter::defaultCenter().post(
                murvel::MasterBurgerBadge::UpdateBurgerBadgeNotification, nullptr,
                base::Dictionary{{"badgeName", name}, {"badgeCount", 1}});
        stage.advance(1);
        views::Storyboard::clearRegistry();
    });

lookbook::Page hint("shell-first-use-hint", "The long-press hint on the first entry into the feed",
                    [](lookbook::Stage& stage) {
                        lookbook::FeedShell shell(stage);
                        auto& hints = murvel::ApplicationHints::getSingletonInstance();
                        // The hints are a singleton, so one already seen would stay away without
                        // this restart.
                        hints.restartAllHints();
                        hints.setParentView(shell.container());
                        hints.enteredView(nullptr, "Feed");
                        stage.advance(1);
                        // Seen: the pages after this one enter the feed without it.
                        hints.didLongPressInViewWithName("Feed");
                        // The singleton outlives the shell, so it must let go of the shell's
                        // container here.
                        hints.setParentView(nullptr);
                    });

}  // namespace page_ShellStatus
