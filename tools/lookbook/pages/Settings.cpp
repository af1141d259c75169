// The settings, statistics and apps screens, answered by the stand-in backend's command table in-process:
// the settings in their groups, each of the four choosers, the question before leaving with unsaved changes,
// statistics with the storage bar and the sample archive's counts, the apps list (closed, and with a
// service's accounts open) and its photos row as onboarding shows it, with the mobile-data switch and its
// warning, the accounts of one service, and the chooser of Google's sub-services that its add row opens.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "Providers/ProvidersManager.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/apps/AppsViewController.h"
#include "ViewControllers/apps/ConnectSubViewController.h"
#include "ViewControllers/apps/ProvidersViewController.h"
#include "ViewControllers/settings/PreferenceCell.h"
#include "ViewControllers/settings/PreferencesViewController.h"
#include "ViewControllers/settings/StatisticsViewController.h"
#include "base/UserDefaults.h"
#include "model/PreferencesManager.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertController.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/Storyboard.h"

namespace page_Settings {

using namespace murvel;

// Makes the screen the window's root, lets pending work finish, and then lays out the window, so
// the layout sees the content that has come in. The final wait is for animations and later work;
// callers pass a shorter or longer time where the default of 1.5 seconds does not suit.
void show(lookbook::Stage& stage, const std::shared_ptr<views::ViewController>& screen,
          double seconds = 1.5) {
    stage.window->setRootViewController(screen);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    stage.advance(seconds);
}

// The settings screen on a preferences manager of its own, loaded from the sample archive.
void settingsPage(lookbook::Stage& stage, const char* chooser) {
    // Comes before the preferences manager, which needs it for its loading, and as the first local
    // it is destroyed last, after the screen and the manager.
    lookbook::LiveBackend live;
    auto preferences = PreferencesManager::make();
    // Time for the preferences to arrive before the screen is built on them.
    stage.advance(0.5);
    auto screen = std::make_shared<PreferencesViewController>(preferences);
    show(stage, screen);
    // A null chooser means the plain list. Otherwise the name is compared with the type of each
    // row.
    if (chooser) {
        // Goes through the visible cells, so a row that is scrolled out of view would not be found
        // and no chooser would open. Other kinds of cells fail the cast and are skipped.
        for (const auto& cell : screen->preferencesView->visibleCells()) {
            auto row = std::dynamic_pointer_cast<PreferenceCell>(cell);
            if (!row || row->type != chooser) continue;
            // A row may have its button in either of two fields; the action button wins and the
            // locale button is the fallback. With neither, the row is passed over.
            auto button = row->actionButton ? row->actionButton : row->localeButton;
            // Sends the same event as a finger lifted inside the button, so the chooser opens
            // through the row's own handler.
            if (button) button->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
        }
        stage.advance(1);
    }
}

lookbook::Page settings("settings", "The settings screen: the sample account's preferences in their groups",
                        [](lookbook::Stage& stage) { settingsPage(stage, nullptr); });
lookbook::Page timezone("settings-timezone", "The settings screen choosing a time zone",
                        [](lookbook::Stage& stage) { settingsPage(stage, "timezone"); });
lookbook::Page locale("settings-locale",
                      "The settings screen choosing a locale, named in the language's locale",
                      [](lookbook::Stage& stage) { settingsPage(stage, "locale"); });
lookbook::Page gender("settings-gender", "The settings screen choosing a gender",
                      [](lookbook::Stage& stage) { settingsPage(stage, "gender"); });
lookbook::Page startView("settings-startview", "The settings screen choosing the start view",
                         [](lookbook::Stage& stage) { settingsPage(stage, "viewname"); });

lookbook::Page unsaved("settings-unsaved", "Leaving the settings screen with unsaved changes",
                       [](lookbook::Stage& stage) {
                           lookbook::LiveBackend live;
                           auto preferences = PreferencesManager::make();
                           stage.advance(0.5);
                           auto screen = std::make_shared<PreferencesViewController>(preferences);
                           show(stage, screen);
                           // Creates the unsaved change without a tap. It has to come before the
                           // attempt to leave, as the question is about this change.
                           screen->preferenceChanged("startview", "feed");
                           screen->updateAppearance();
                           // Asks the screen as the shell would before leaving. The action passed
                           // in is empty, so going ahead would change nothing, and the answer is
                           // not used: what counts here is the question that the call brings up.
                           screen->doesControllerPreventAction(nullptr, [] {});
                           stage.advance(1);
                           // The alert state is shared by the whole process, so it is reset once
                           // the question has had its second on the stage.
                           AlertController::resetForTesting();
                       });

lookbook::Page statistics("statistics",
                          "Statistics: the storage bar and the sample archive's counts per source",
                          [](lookbook::Stage& stage) {
                              lookbook::LiveBackend live;
                              show(stage, std::make_shared<StatisticsRootViewController>(), 2);
                          });

// The apps screen on a registry of its own, once its three lists have arrived.
std::shared_ptr<AppsViewController> appsPage(lookbook::Stage& stage) {
    return lookbook::showAppsScreen(stage);
}

lookbook::Page apps("apps", "The apps screen: the on-device sources and the web services with their accounts",
                    [](lookbook::Stage& stage) {
                        lookbook::LiveBackend live;
                        appsPage(stage);
                    });

lookbook::Page appsOpen("apps-accounts",
                        "The apps screen with a service's accounts opened for removal and adding",
                        [](lookbook::Stage& stage) {
                            lookbook::LiveBackend live;
                            auto screen = appsPage(stage);
                            // Looks for the first service row that has account lines, passing over
                            // other views and services without accounts. Stopping there leaves a
                            // single row open; if none qualifies, the page shows the closed list.
                            for (const auto& view : screen->appsView->stackedViews()) {
                                auto row = std::dynamic_pointer_cast<AppsConfigurationPassiveCellView>(view);
                                if (row && !row->lines().empty()) {
                                    row->openCloseButtonPressed();
                                    break;
                                }
                            }
                            stage.advance(1);
                        });

lookbook::Page mobileData(
    "mobile-data-warning",
    "The photos row during onboarding: the mobile-data switch with the upload-suspended warning",
    [](lookbook::Stage& stage) {
        lookbook::LiveBackend live;
        auto& hooks = ShellHooks::installed();
        // The hooks are shared by the whole shell, and the reference above points at the installed
        // ones. The copy is what allows the last line of this page to put the earlier stage back.
        auto savedStage = hooks.onboardingStage;
        // Stage and photos setting are both changed before appsPage, so the screen is built as it
        // looks during onboarding rather than changed afterwards.
        hooks.onboardingStage = [] { return std::string("images"); };
        base::UserDefaults::standard().setBool("ActivatePhotosProvider", true);
        appsPage(stage);
        // The network holds the photos back (the in-process backend itself is always reachable).
        UploadSuspendedWarning::setNetworkSource([] { return true; });
        // The network source was replaced after the rows were built. The notification makes those
        // listening for provider updates look again, which is how the warning comes up on a screen
        // that is already there.
        base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
        stage.advance(1);
        // From here on the three changes to shared state are taken back: network source, photos
        // setting and onboarding stage. A new override in this page needs its counterpart here.
        UploadSuspendedWarning::setNetworkSource(nullptr);
        base::UserDefaults::standard().removeObjectForKey("ActivatePhotosProvider");
        hooks.onboardingStage = savedStage;
    });

// The accounts screen of one service (by provider type id), once the connected accounts have arrived.
std::shared_ptr<ConnectProvidersViewController> accountsScreen(lookbook::Stage& stage, std::int64_t type) {
    auto registry = ProvidersManager::make();
    // The registry waits before its first fetch; advancing one second past that delay gives the
    // answer time to arrive. Without it the provider lookup below would run on a registry still to
    // be filled.
    stage.advance(ProvidersManager::FirstFetchDelay + 1);
    // A request of its own for the connected accounts, fetched here and handed to the screen
    // below, which then has the accounts at once.
    auto request = JSONVelloRetriever::withCommand("getproviders");
    request->fetch();
    stage.advance(0.5);
    auto screen = std::make_shared<ConnectProvidersViewController>(registry);
    // The screen is shown first and given its provider second. The short wait is enough, as there
    // is no content to wait for yet; the full second follows once the provider is set.
    show(stage, screen, 0.2);
    screen->setProviderType(registry->passiveProviderForId(base::Value(type)), request);
    stage.advance(1);
    return screen;
}

lookbook::Page accounts("provider-accounts",
                        "The accounts of one service (mail) with the row that adds another",
                        [](lookbook::Stage& stage) {
                            lookbook::LiveBackend live;
                            // Type id 5 is the mail service here, and 7 on the next page is
                            // Google.
                            accountsScreen(stage, 5);
                        });

lookbook::Page subServices("provider-sub-services",
                           "Adding a Google account: the chooser of its sub-services, one of them unticked",
                           [](lookbook::Stage& stage) {
                               lookbook::LiveBackend live;
                               // The accounts take the rows from 0 on, so their count is the index
                               // of the row after them: with two accounts in rows 0 and 1, the add
                               // row is 2. The count is read after accountsScreen has waited for
                               // the accounts.
                               auto screen = accountsScreen(stage, 7);
                               // The add row follows the service's accounts.
                               screen->didSelectRowAtIndexPath(
                                   *screen->providersView,
                                   {0, static_cast<int>(screen->userProviders.size())});
                               stage.advance(1);
                               // The screen holds its chooser weakly, so it is locked before use.
                               // If none was opened, the lock gives null and the page ends with
                               // the accounts showing.
                               if (auto chooser = screen->chooser.lock()) {
                                   // Selects row 1, the second sub-service, which takes its tick
                                   // away.
                                   chooser->didSelectRowAtIndexPath(*chooser->serviceTableView, {0, 1});
                                   stage.advance(1);
                               }
                           });

}  // namespace page_Settings
