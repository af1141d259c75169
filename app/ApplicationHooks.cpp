#include "ApplicationHooks.h"

#include <map>
#include <mutex>

#include "LoginController.h"
#include "Providers/ProviderManager.h"
#include "Providers/ProvidersManager.h"
#include "ReachabilityProbe.h"
#include "RootContainerHooks.h"
#include "Vello/ErrorReporter.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/older/OlderSetup.h"
#include "ViewControllers/onboarding/OnboardingSetup.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/pinmarks/PinmarksSetup.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "ViewControllers/settings/SettingsSetup.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/tags/TagViewController.h"
#include "ViewControllers/tags/TagsSetup.h"
#include "ViewControllers/timeline/TimelineSetup.h"
#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "ViewControllers/viewers/ViewerSetup.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelSetup.h"
#include "base/StartUpHook.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "device/URLOpener.h"
#include "device/UserNotificationCenter.h"
#include "device/VideoPlayer.h"
#include "device/WebSignInPage.h"
#include "model/WheelActionItemBase.h"
#include "services/ProviderLogger.h"
#include "shell/DemoController.h"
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

void presentErrorAlert(device::Alert description) {
    auto alert = AlertController::alertControllerWithTitle(description.title, "", 1);
    alert->setMessage(description.message);
    for (auto& action : description.actions) {
        AlertAction::Handler handler;
        if (action.handler) handler = [run = std::move(action.handler)](AlertAction&) { run(); };
        alert->addAction(AlertAction::actionWithTitle(action.title, action.style, std::move(handler)));
    }
    alert->present();
}

// The screens a connected-account attach opens.
ProvidersManager::Screens attachScreens() {
    ProvidersManager::Screens screens;
    screens.presentAlert = presentErrorAlert;
    screens.presentMailCredentials = [](const std::shared_ptr<views::ViewController>& presenter,
                                        ProvidersManager::MailCompletion completion) {
        if (presenter)
            EMailCredentialsViewController::presentCredentialsViewFrom(presenter, std::move(completion));
    };
    screens.presentICloudCredentials = [](const std::shared_ptr<views::ViewController>& presenter,
                                          ProvidersManager::ICloudCompletion completion) {
        if (presenter)
            ICloudCredentialsViewController::presentCredentialsViewFrom(presenter, std::move(completion));
    };
    screens.showFacebookFailure = [](const std::shared_ptr<views::ViewController>& presenter) {
        FacebookConnectFailedViewController::presentFrom(presenter);
    };
    screens.askPermission = [](const std::shared_ptr<views::ViewController>& presenter,
                               const std::string& question, std::function<void(bool)> answer) {
        if (!presenter) return answer(false);
        auto hint = HintBoxView::hintBoxView(question, {"No", "Yes"});
        hint->allowTouchAnywhereToCancel(false);
        hint->backgroundBlurRadius(0, 1.0, std::nullopt);
        hint->showInView(presenter->view(), [answer = std::move(answer)](int index) { answer(index == 1); });
    };
    screens.defaultPresenter = []() -> std::shared_ptr<views::ViewController> {
        auto window = views::Application::shared().keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return top;
    };
    return screens;
}

// The hooks of the lower layers, once.
void installApplicationHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        Session::current().setOwner(&LoginController::controller());
        ErrorReporter::setAlertPresenter(presentErrorAlert);
        // What the desktop's services have to tell the person shows in the window.
        AlertController::displayDeviceAlerts();
        ErrorReporter::addLogSource([] { return ProviderLogger::currentLog(); });
        StringVelloRetriever::setDemoModeQuery(
            [] { return DemoController::getSingletonInstance().isDemoMode(); });
        StringVelloRetriever::setSimulatedCommandObserver(
            [](const std::string&) { DemoController::getSingletonInstance().commandSimulated(); });
        ProviderManager::setDemoModeCheck([] { return DemoController::getSingletonInstance().isDemoMode(); });
        WheelActionItemBase::setDefaultSnapshotter(
            [](views::View& view) { return UIImageEffects::takeSnapshotOfView(view); });
        ProvidersManager::setScreens(attachScreens());
        // Records show the shipped mark of a provider type the application has listed.
        Dent::setProviderTypeFinder([](const DentPtr& dent, Dent::ProviderTypeAnswer answer) {
            ProvidersManager::getSingletonInstance().findProviderTypeOfDent(dent, std::move(answer));
        });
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
        // A long press on a disc or a band of the timeline, on a tag of the tags view (from the tag popup
        // when it is in one), or on a cluster or the range button of the places map opens the wheel on it.
        auto openWheel = [](WheelActionItemPtr item, views::ViewController& presenter) {
            WheelActionView2Controller::wheelActionViewControllerWithItem(std::move(item),
                                                                          presenter.shared_from_this());
        };
        TimelineV2ViewController::setWheelPresenter(openWheel);
        TagViewController::setWheelPresenter(openWheel);
        // On a tag of the feed's strip, from the root container.
        TagResultView::setWheelPresenter([](WheelActionItemPtr item) {
            if (auto root = WheelsMenuViewController::getSingletonInstance())
                WheelActionView2Controller::wheelActionViewControllerWithItem(std::move(item), root);
        });
        installPlaces();
        PlacesViewController::setWheelPresenter(openWheel);
        // The map panel hides the root container's tab bar while it shows.
        DentMapController::setTabBarHandlers(
            [] {
                if (auto root = WheelsMenuViewController::getSingletonInstance())
                    root->hideTabBar(true, nullptr);
            },
            [] {
                if (auto root = WheelsMenuViewController::getSingletonInstance())
                    root->showTabBar(true, nullptr);
            });
        WindowControllerHooks::installed().runLoginOperation = [](const std::string& operation) {
            auto& login = LoginController::controller();
            if (operation == "proceedWithExistingCredentials") login.proceedWithExistingCredentials();
        };
        DentViewerBaseViewController::setStatusBarVisibleHook(WindowController::setStatusBarVisible);
        installRootContainerHooks();
        installAccountScreens();
        installSettingsScreens();
        installOnboardingScreens();
    });
}

}  // namespace

void startUp(const StartUp& how) {
    installApplicationHooks();
    if (how.reachabilityProbe) installReachabilityProbe();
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
    base::StartUpHooks::reportUnset();
}

}  // namespace murvel
