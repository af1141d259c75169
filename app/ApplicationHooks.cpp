#include "ApplicationHooks.h"

#include <mutex>

#include "device/AlertPresenter.h"
#include "LoginController.h"
#include "model/WheelActionItemBase.h"
#include "services/ProviderLogger.h"
#include "Providers/ProviderManager.h"
#include "shell/DemoController.h"
#include "ui/AlertController.h"
#include "ui/UIImageEffects.h"
#include "Vello/ErrorReporter.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/viewers/ViewerSetup.h"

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

}  // namespace

void installApplicationHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        Session::current().setOwner(&LoginController::controller());
        ErrorReporter::setAlertPresenter(presentErrorAlert);
        ErrorReporter::addLogSource([] { return ProviderLogger::currentLog(); });
        StringVelloRetriever::setDemoModeQuery([] { return DemoController::getSingletonInstance().isDemoMode(); });
        ProviderManager::setDemoModeCheck([] { return DemoController::getSingletonInstance().isDemoMode(); });
        WheelActionItemBase::setDefaultSnapshotter([](views::View& view) { return UIImageEffects::takeSnapshotOfView(view); });
        installViewers();
    });
}

}  // namespace murvel
