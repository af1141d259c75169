/*
 * Moves the session between the stored and the demo account by flipping an atomic flag and queuing
 * a new login on the main queue. The completion of an entry waits in a slot guarded by a mutex
 * until loginDone() reports a result; finishPending() then empties the slot on the main queue,
 * tidies up and runs it. A result with no entry waiting changes nothing.
 */
#include "shell/DemoController.h"

#include <fstream>
#include <sstream>

#include "Vello/Session.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/NavigationFaults.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "model/FilterManager.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "shell/ShellHooks.h"

namespace murvel {

DemoController& DemoController::getSingletonInstance() {
    static DemoController* shared = new DemoController();  // lives for the whole process
    return *shared;
}

// demoCredentials() picks its account id by the same test of the user default; keep the two in
// step, or availability would be judged for another account than the one signed in to.
bool DemoController::isAvailable() const {
    bool acceptance = base::UserDefaults::standard().boolForKey("AcceptanceTesting");
    return !base::Settings::shared().string(acceptance ? "acceptanceDemoAccountId" : "demoAccountId").empty();
}

void DemoController::enterDemoMode(std::function<void(bool success)> completion) {
    {
        // Stored before the login is requested, so that even a quick result finds it.
        std::lock_guard guard(lock_);
        loginCompletedBlock_ = std::move(completion);
    }
    demoMode_.store(true);
    if (!isAvailable()) {
        // A build without a demo account: there is nothing to sign in to.
        base::DispatchQueue::main()->async([this] { loginDone(false); });
        return;
    }
    loginAfterChangedCredentials();
}

void DemoController::leaveDemoMode() {
    demoMode_.store(false);
    loginAfterChangedCredentials();
    clearFilterAndUpdateIndicator();
}

void DemoController::loginAfterChangedCredentials() {
    base::DispatchQueue::main()->async([] { Session::current().requestLogin(LoginReason::Retry); });
}

void DemoController::loginDone(bool success) {
    base::DispatchQueue::main()->async([this, success] { finishPending(success); });
}

void DemoController::finishPending(bool success) {
    std::function<void(bool)> completion;
    {
        std::lock_guard guard(lock_);
        completion = std::exchange(loginCompletedBlock_, nullptr);
    }
    // Of two results only the first gets past this point, since the exchange emptied the slot. The
    // lock is already released, so the completion may call enterDemoMode() again without deadlock.
    if (!completion) return;
    if (success) {
        clearFilterAndUpdateIndicator();
    } else {
        leaveDemoMode();
    }
    completion(success);
}

void DemoController::clearFilterAndUpdateIndicator() {
    FilterManager::manager().setDentFilter(nullptr);
    ShellHooks::installed().updateDemoIndicator();
}

base::Dictionary DemoController::demoCredentials() const {
    const auto& settings = base::Settings::shared();
    bool acceptance = base::UserDefaults::standard().boolForKey("AcceptanceTesting");
    base::Dictionary credentials{
        {"name", settings.string("demoPersonaFirstName")},
        {"email", "Demo Account"},
        {"accountid", settings.string(acceptance ? "acceptanceDemoAccountId" : "demoAccountId")},
    };
    std::string photo = settings.string("demoPersonaPhoto");
    // An empty photo name, or one with no path in the bundle, just leaves "avatar" out.
    if (auto path = photo.empty() ? std::nullopt : base::Bundle::main().pathForResource(photo)) {
        std::ifstream in(*path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        credentials.set("avatar", base::Data(bytes.str()));
    }
    return credentials;
}

void DemoController::commandSimulated() {
    auto text = base::Bundle::main().localizedString(SimulatedCommandNotice);
    auto notice = Notice::noticeWithMessage(gfx::AttributedString(text));
    auto& notices = NoticesManager::manager();
    notices.postNotice(notice);
    notices.dismissNoticeAfter(notice, 5);
}

// A waiting completion is dropped without being run, and no login is requested.
void DemoController::reset() {
    std::lock_guard guard(lock_);
    demoMode_.store(false);
    loginCompletedBlock_ = nullptr;
}

}  // namespace murvel
