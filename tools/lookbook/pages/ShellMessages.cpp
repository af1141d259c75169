// The backend's messages and the in-app notices over the shell: a message banner sliding in at the top, and
// the notice strip open under the bars.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "gfx/AttributedString.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "shell/KpRevealViewController.h"
#include "shell/MainStoryboard.h"
#include "shell/NotificationManager.h"
#include "views/Storyboard.h"

namespace page_ShellMessages {

// The "While you were away" banner over the signed-in shell, with the side menu closed or open.
void showBanner(lookbook::Stage& stage, bool menuOpen) {
    lookbook::FeedShell shell(stage);
    auto container = shell.container();
    if (menuOpen)
        if (auto outer =
                std::dynamic_pointer_cast<murvel::KpRevealViewController>(stage.window->rootViewController()))
            if (auto inner =
                    std::dynamic_pointer_cast<murvel::KpRevealViewController>(outer->frontViewController()))
                inner->revealToggleAnimated(false);
    static std::shared_ptr<murvel::NotificationManager> messages;
    messages = murvel::NotificationManager::make();
    messages->registerForNotificationDestination(container);
    auto texts = murvel::NotificationManager::translateMessageTypeToInsideAppTitleAndBody(
        "newdatatoday",
        base::Dictionary{{"counters", base::Dictionary{{"photo", 12}, {"mail", 3}, {"note", 1}}}});
    messages->showPrivateBannerWithTitle(texts->title, texts->body, texts->icon, base::Value(), 1);
    stage.advance(1);
    views::Storyboard::clearRegistry();
}

lookbook::Page messageBanner("shell-message-banner", "A backend message shown as a banner over the shell",
                             [](lookbook::Stage& stage) { showBanner(stage, false); });
lookbook::Page menuBanner("shell-menu-message-banner",
                          "A backend message shown as a banner over the open side menu",
                          [](lookbook::Stage& stage) { showBanner(stage, true); });

lookbook::Page noticeStrip("shell-notice-strip", "The notice strip open under the bars",
                           [](lookbook::Stage& stage) {
                               lookbook::FeedShell shell(stage);
                               auto notice = murvel::Notice::noticeWithMessage(
                                   gfx::AttributedString("Your preferences have been saved"));
                               auto& queue = murvel::NoticesManager::manager();
                               queue.postNotice(notice);
                               // Gone again before the pages that follow have settled.
                               queue.dismissNoticeAfter(notice, 1.2);
                               stage.advance(1);
                               views::Storyboard::clearRegistry();
                           });

}  // namespace page_ShellMessages
