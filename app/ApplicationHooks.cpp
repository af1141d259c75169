/*
 * Builds the tables of callbacks through which the lower layers reach the login controller, the
 * alerts, the screens and the demo mode, then installs them and starts the application. A callback
 * that needs a singleton looks it up when it is called, so building a table does not create one.
 * startUp() is the entry: it installs the hooks, registers owners, scenes and handlers once per
 * process, applies the desktop settings if asked, and finally sets the flag that startedUp()
 * returns.
 */
#include "ApplicationHooks.h"

#include <mutex>

#include "LoginController.h"
#include "Providers/ProvidersManager.h"
#include "ReachabilityProbe.h"
#include "Vello/Session.h"
#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/older/OlderSetup.h"
#include "ViewControllers/onboarding/OnboardingSetup.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/pinmarks/PinmarksSetup.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/settings/SettingsSetup.h"
#include "ViewControllers/tags/TagsSetup.h"
#include "ViewControllers/timeline/TimelineSetup.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/viewers/JCardToVCardConverter.h"
#include "ViewControllers/viewers/ViewerSetup.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelSetup.h"
#include "base/StartUpHook.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "device/URLOpener.h"
#include "device/UserNotificationCenter.h"
#include "device/VideoPlayer.h"
#include "device/WebSignInPage.h"
#include "model/FilteredItems.h"
#include "model/PreferencesManager.h"
#include "services/PinCodeInformationManager.h"
#include "services/ProviderLogger.h"
#include "services/SpotifyHelper.h"
#include "shell/ApplicationHints.h"
#include "shell/DemoController.h"
#include "shell/LaunchScreenExtender.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "ui/AlertController.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/FacebookConnectFailedViewController.h"
#include "ui/HintBoxView.h"
#include "ui/ICloudCredentialsViewController.h"
#include "ui/UIImageEffects.h"
#include "views/Application.h"
#include "views/Window.h"

namespace murvel {

namespace {

// Takes the description by value, so that the action handlers can be moved out of it without
// touching the caller's copy.
void presentErrorAlert(device::Alert description) {
    auto alert = AlertController::alertControllerWithTitle(description.title, "", 1);
    alert->setMessage(description.message);
    for (auto& action : description.actions) {
        AlertAction::Handler handler;
        // The handlers of a device alert take no argument, so each is wrapped in one that ignores
        // the action. An action without a handler, such as a plain "OK", keeps an empty one and is
        // not wrapped around nothing.
        if (action.handler) handler = [run = std::move(action.handler)](AlertAction&) { run(); };
        alert->addAction(AlertAction::actionWithTitle(action.title, action.style, std::move(handler)));
    }
    alert->present();
}

// A long press opens the action wheel on the item over the screen it was made on.
void openWheel(WheelActionItemPtr item, views::ViewController& presenter) {
    // shared_from_this() needs a presenter that is already owned by a shared_ptr; for one on the
    // stack it would throw.
    WheelActionView2Controller::wheelActionViewControllerWithItem(std::move(item),
                                                                  presenter.shared_from_this());
}

VelloHooks velloHooks() {
    VelloHooks hooks;
    hooks.presentErrorAlert = presentErrorAlert;
    hooks.providerLog = [] { return ProviderLogger::currentLog(); };
    hooks.demoModeOn = [] { return DemoController::getSingletonInstance().isDemoMode(); };
    // The command's name is ignored; the demo controller is told only that some command was
    // simulated.
    hooks.commandSimulated = [](const std::string&) {
        DemoController::getSingletonInstance().commandSimulated();
    };
    return hooks;
}

ModelHooks modelHooks() {
    ModelHooks hooks;
    // Records show the shipped mark of a provider type the application has listed.
    hooks.providerTypeOf = [](const DentPtr& dent, std::function<void(ProviderTypePtr)> answer) {
        // The type arrives through the callback and not as a return value, so the answer is moved
        // along to the manager.
        ProvidersManager::getSingletonInstance().findProviderTypeOfDent(dent, std::move(answer));
    };
    hooks.vCardOf = JCardToVCardConverter::convertJCardToVCard;
    hooks.snapshotOf = [](views::View& view) { return UIImageEffects::takeSnapshotOfView(view); };
    return hooks;
}

// The screens a connected-account attach opens.
ProviderHooks providerHooks() {
    ProviderHooks hooks;
    hooks.presentAlert = presentErrorAlert;
    hooks.presentMailCredentials = [](const ProviderHooks::Presenter& presenter,
                                      ProviderHooks::MailCompletion completion) {
        // These screens are opened over a given presenter; without one the hook does nothing.
        if (presenter)
            EMailCredentialsViewController::presentCredentialsViewFrom(presenter, std::move(completion));
    };
    hooks.presentICloudCredentials = [](const ProviderHooks::Presenter& presenter,
                                        ProviderHooks::ICloudCompletion completion) {
        if (presenter)
            ICloudCredentialsViewController::presentCredentialsViewFrom(presenter, std::move(completion));
    };
    hooks.showFacebookFailure = [](const ProviderHooks::Presenter& presenter) {
        FacebookConnectFailedViewController::presentFrom(presenter);
    };
    hooks.askPermission = [](const ProviderHooks::Presenter& presenter, const std::string& question,
                             std::function<void(bool)> answer) {
        // Without a presenter the question cannot be shown, and it counts as answered with No, at
        // once and before this call returns.
        if (!presenter) return answer(false);
        auto hint = HintBoxView::hintBoxView(question, {"No", "Yes"});
        // A touch beside the box does not dismiss it, so the question is not passed over by
        // accident.
        hint->allowTouchAnywhereToCancel(false);
        hint->backgroundBlurRadius(0, 1.0, std::nullopt);
        // The index follows the order of the titles above: 0 is "No" and gives false, 1 is "Yes"
        // and gives true. Any other index counts as No too, so changing the order of the titles
        // would turn the answers round.
        hint->showInView(presenter->view(), [answer = std::move(answer)](int index) { answer(index == 1); });
    };
    // Returns the controller on top of the key window's chain of presentations, so that a new
    // screen is not presented from one that is already covered. It is null without a key window or
    // a root, which askPermission treats as No.
    hooks.defaultPresenter = []() -> ProviderHooks::Presenter {
        auto window = views::Application::shared().keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return top;
    };
    return hooks;
}

// The root container's launch screen, onboarding, PIN lock, demo mode, hints, topics and action wheel, and
// the top bar's sign-in.
ShellHooks shellHooks() {
    ShellHooks hooks;
    hooks.onboardingStage = [] { return OnboardingV3SupervisorViewController::getOnboardStage(); };
    // An installation whose onboarding never reached the account step keeps no account.
    hooks.removeStoredCredentials = [] { LoginController::controller().removeCredentials(); };
    hooks.requestOnboardingType = [](std::function<void()> answered) {
        // The type itself is dropped here: the shell learns only that the answer has come.
        OnboardingV3SupervisorViewController::getOnboardingType(
            [answered](const std::string&) { answered(); });
    };
    hooks.launchScreenToOnboardingColor = [](std::function<void()> done) {
        LaunchScreenExtender::getSingletonInstance().transitionToPink(std::move(done));
    };
    hooks.launchScreenFirstTime = [] { return LaunchScreenExtender::getSingletonInstance().isFirstTime(); };
    hooks.attachLaunchScreen = [](const std::shared_ptr<views::View>& view, double giveUpAfter) {
        LaunchScreenExtender::getSingletonInstance().attachToView(view, giveUpAfter);
    };
    hooks.detachLaunchScreen = [] { LaunchScreenExtender::getSingletonInstance().detach(); };
    hooks.startViewPreference = [] { return PreferencesManager::manager().stringForKey("startview"); };
    hooks.refreshPinProtection = [] { PinCodeInformationManager::updatePinCodeProtectionEnabled(); };
    // The lock is due when it is not showing, the timer has expired and protection is on. An
    // expired timer with protection off gives false. The first test keeps a second lock from being
    // put over the one that is up.
    hooks.pinLockDue = [] {
        if (PinCodeProtectViewController::showingLock()) return false;  // the lock is up already
        return PinCodeInformationManager::pinCodeTimerExpired() &&
               PinCodeInformationManager::isPinCodeProtectionEnabled();
    };
    hooks.pinProtectionOn = [] { return PinCodeInformationManager::isPinCodeProtectionEnabled(); };
    hooks.notePinActivation = [] { PinCodeInformationManager::activatePinCodeCheck(); };
    hooks.resetPinTimer = [] { PinCodeInformationManager::resetPinCodeTimer(false); };
    hooks.loadDemoAccounts = [] { DemoController::getSingletonInstance().loadDemoAccounts(); };
    hooks.updateDemoIndicator = [] {
        // The root container may not exist yet, in which case there is no indicator to update.
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->updateDemoIndicator();
    };
    hooks.reportVisit = [] { LoginController::controller().reportEventVisited(); };
    hooks.unseenTopicsExist = [](std::function<void(bool)> answer) {
        TopicsViewController::hasUnseenTopics(std::move(answer));
    };
    hooks.hintViewEntered = [](const std::string& name) {
        ApplicationHints::getSingletonInstance().enteredView(nullptr, name);
    };
    hooks.hintDrilldown = [] { ApplicationHints::getSingletonInstance().didDrillDown(); };
    hooks.hintRangeButton = [](bool longPress) {
        auto& hints = ApplicationHints::getSingletonInstance();
        if (longPress)
            hints.didLongPressRangeButton();
        else
            hints.didShortPressRangeButton();
    };
    // The second argument is not used. The wheel works on items and not on filters, so the filter
    // is wrapped in a FilteredItems. Without a root container to present from, or without a
    // filter, no wheel opens.
    hooks.openActionWheel = [](DentFilterPtr filter, const std::string&) {
        auto root = WheelsMenuViewController::getSingletonInstance();
        if (!root || !filter) return;
        WheelActionView2Controller::wheelActionViewControllerWithItem(
            std::make_shared<FilteredItems>(filter, nullptr), root);
    };
    hooks.offscreenRendererHost = [](const std::shared_ptr<views::View>& view) {
        WebViewRenderer::configureParent(view);
    };
    hooks.proceedWithExistingCredentials = [] {
        LoginController::controller().proceedWithExistingCredentials();
    };
    return hooks;
}

ScreenHooks screenHooks() {
    ScreenHooks hooks;
    hooks.openWheel = openWheel;
    hooks.shareTopics = [](WheelActionItemPtr item, views::ViewController& presenter,
                           std::function<void()> done) {
        // `done` is handed to the sharing call and not run here, so when it runs is up to that
        // call. The presenter must be owned by a shared_ptr, as in openWheel.
        WheelActionView2Controller::shareItem(item, presenter.shared_from_this(), "topics-multiselect", "act",
                                              std::move(done));
    };
    hooks.hideTabBar = [] {
        // Goes through the root container; while there is none, hiding and showing the tab bar
        // have no effect.
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->hideTabBar(true, nullptr);
    };
    hooks.showTabBar = [] {
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->showTabBar(true, nullptr);
    };
    hooks.setStatusBarVisible = WindowController::setStatusBarVisible;
    // A session's plays and track URIs come from the music helper.
    hooks.musicPlaysOf = [](const DentFilterPtr& filter, std::function<void(std::vector<DentPtr>)> handler) {
        SpotifyHelper::loadMusicDentsFromFilter(filter, std::move(handler));
    };
    hooks.musicTrackUrisOf = [](const DentFilterPtr& filter,
                                std::function<void(std::optional<std::vector<std::string>>)> handler) {
        // The helper answers with a plain list, but the hook's handler takes an optional one. An
        // empty list therefore arrives as a present but empty value and not as nullopt.
        SpotifyHelper::loadTrackUrisFromFilter(
            filter,
            [handler = std::move(handler)](std::vector<std::string> uris) { handler(std::move(uris)); });
    };
    return hooks;
}

// Every screen's scenes and segues, and the lower layers' interfaces that are not hooks, once.
void registerApplication() {
    // startUp() may run more than once in a process. The hooks are then installed anew, while the
    // block below is skipped, so that scenes and handlers are not registered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        // Comes first in the block, so the session has its owner before the installers below run.
        Session::current().setOwner(&LoginController::controller());
        // What the desktop's services have to tell the person shows in the window.
        AlertController::displayDeviceAlerts();
        // Addresses that leave the application pass the opener's allow-list.
        views::Application::shared().setCanOpenURLHandler(device::URLOpener::canOpenURL);
        views::Application::shared().setOpenURLHandler(device::URLOpener::openURL);
        installViewers();
        installWheelScenes();
        installFeed();
        installOlderList();
        installTagEditors();
        installPinmarkScreens();
        installTimeline();
        installPeople();
        installTags();
        installTopics();
        installPlaces();
        registerAccountScenes();
        installSettingsScreens();
        registerOnboardingScenes();
    });
}

// Set at the end of startUp() and not reset by anything here, so true means that hooks and
// registrations are both in place.
bool started = false;

}  // namespace

// Each call builds a fresh set and installs nothing, so a caller can replace single entries before
// handing the set to installHooks(). The order in the braces must follow the members of
// ApplicationHooks.
ApplicationHooks applicationHooks() {
    return {velloHooks(), modelHooks(), providerHooks(), shellHooks(), screenHooks()};
}

// Each table is replaced as a whole. A hook left empty in the argument also empties the one
// installed before, so a caller who wants to change one entry should start from
// applicationHooks().
void installHooks(const ApplicationHooks& hooks) {
    VelloHooks::installed() = hooks.vello;
    ModelHooks::installed() = hooks.model;
    ProviderHooks::installed() = hooks.providers;
    ShellHooks::installed() = hooks.shell;
    ScreenHooks::installed() = hooks.screens;
}

bool startedUp() {
    return started;
}

// The hooks go in first, so that code run by the registrations and the later settings finds them
// installed.
void startUp(const StartUp& how) {
    installHooks(applicationHooks());
    registerApplication();
    // Left to the caller's choice; without it the application starts with no probe installed from
    // here.
    if (how.reachabilityProbe) installReachabilityProbe();
    // Without this flag none of the switches below is touched, so a start without a desktop opens
    // no browser or opener through them and leaves earlier leftovers alone.
    if (how.desktop) {
        // Sign-in pages open in the desktop's browser; their redirects come back through `murvel --open-url`.
        device::WebSignInPage::setSystemBrowserEnabled(true);
        // The introduction video comes from the media host.
        device::VideoPlayer::setNetworkLoadingEnabled(true);
        // Calls, messages and mails from the action wheel go to the desktop's opener.
        device::URLOpener::setDesktopOpenerEnabled(true);
        // Local notifications show on the desktop while the window runs.
        device::UserNotificationCenter::current().setDesktopDelivery(true);
        // Attachments a mail program was handed in an earlier run are its no longer.
        device::ShareSheet::removeLeftovers();
    }
    // Runs after the tables and registrations, since a report made earlier would also name hooks
    // that were about to be set.
    base::StartUpHooks::reportUnset();
    started = true;
}

}  // namespace murvel
