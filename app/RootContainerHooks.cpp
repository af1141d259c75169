/*
 * Connects the root container to the services it needs by filling the shared WheelsMenuHooks table
 * with small forwarding functions. Each one looks up its service when it is called, so installing
 * them touches no service but DemoController, which is needed at once to register a callback. The
 * hooks work only after installRootContainerHooks has run, and running it again simply assigns
 * them anew.
 */
#include "RootContainerHooks.h"

#include "LoginController.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "shell/ApplicationHints.h"
#include "shell/DemoController.h"
#include "shell/LaunchScreenExtender.h"
#include "shell/WheelsMenuViewController.h"

namespace murvel {

void installRootContainerHooks() {
    auto& hooks = WheelsMenuHooks::installed();
    hooks.launchScreenFirstTime = [] { return LaunchScreenExtender::getSingletonInstance().isFirstTime(); };
    hooks.attachLaunchScreen = [](const std::shared_ptr<views::View>& view, double giveUpAfter) {
        LaunchScreenExtender::getSingletonInstance().attachToView(view, giveUpAfter);
    };
    hooks.detachLaunchScreen = [] { LaunchScreenExtender::getSingletonInstance().detach(); };
    hooks.offscreenRendererHost = [](const std::shared_ptr<views::View>& view) {
        WebViewRenderer::configureParent(view);
    };
    // The completion is moved on to the launch screen, which decides when it runs.
    hooks.launchScreenToOnboardingColor = [](std::function<void()> done) {
        LaunchScreenExtender::getSingletonInstance().transitionToPink(std::move(done));
    };
    hooks.hintViewEntered = [](const std::string& name) {
        ApplicationHints::getSingletonInstance().enteredView(nullptr, name);
    };
    hooks.hintDrilldown = [] { ApplicationHints::getSingletonInstance().didDrillDown(); };
    // An installation whose onboarding never reached the account step keeps no account.
    hooks.removeStoredCredentials = [] { LoginController::controller().removeCredentials(); };
    hooks.reportVisit = [] { LoginController::controller().reportEventVisited(); };
    hooks.loadDemoAccounts = [] { DemoController::getSingletonInstance().loadDemoAccounts(); };
    hooks.demoModeOn = [] { return DemoController::getSingletonInstance().isDemoMode(); };
    // Goes the other way: demo mode calls back into the root container. The container is looked up
    // at each call, and nothing happens while there is none.
    DemoController::getSingletonInstance().setDemoIndicatorUpdater([] {
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->updateDemoIndicator();
    });
    hooks.hintRangeButton = [](bool longPress) {
        auto& hints = ApplicationHints::getSingletonInstance();
        if (longPress)
            hints.didLongPressRangeButton();
        else
            hints.didShortPressRangeButton();
    };
}

}  // namespace murvel
