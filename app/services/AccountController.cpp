/*
 * Runs account commands as requests: a public method gets its request from BackendCommands,
 * start() stores it in the slot of its command and fetches it, and answered() takes it out again
 * and turns the answer into an outcome. The slots and the saved account name are shared between
 * the calling threads and the answer queue, so lock_ guards them; the hooks are process-wide and
 * have a lock of their own. Outcomes leave through onMain(), queued so that the session changes
 * come ahead of the delegate's call.
 */
#include "services/AccountController.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "device/Device.h"
#include "model/BackendCommands.h"
#include "services/MurvelMixpanel.h"

namespace murvel {

namespace {

std::mutex accountHooksLock;
// Hold accountHooksLock for as long as the returned reference is used.
AccountController::Hooks& hooks() {
    static AccountController::Hooks installed;
    return installed;
}
// The installed hooks, with the analytics facade where none is installed.
AccountController::Hooks currentHooks() {
    // Works on a copy, so the hooks run without the lock: a hook that called setHooks would
    // otherwise lock a non-recursive mutex twice. turnOffAllActiveProviders gets no default here,
    // so test it before calling it; an empty std::function throws when called.
    AccountController::Hooks current;
    {
        std::lock_guard guard(accountHooksLock);
        current = hooks();
    }
    if (!current.trackAccount)
        current.trackAccount = [](const std::string& action) { MurvelMixpanel::trackAccount(action); };
    if (!current.loggedOut) current.loggedOut = [] { MurvelMixpanel::loggedOut(); };
    return current;
}

}  // namespace

// Replaces the whole set, so a field left empty in newHooks falls back to its default even if an
// earlier call had filled it.
void AccountController::setHooks(Hooks newHooks) {
    std::lock_guard guard(accountHooksLock);
    hooks() = std::move(newHooks);
}

// The controller has to be owned by a shared_ptr, because start() and onMain() reach it through a
// weak reference to itself.
std::shared_ptr<AccountController> AccountController::withDelegate(
    std::weak_ptr<AccountControllerDelegate> delegate) {
    return std::make_shared<AccountController>(std::move(delegate));
}

AccountController::~AccountController() {
    std::lock_guard guard(lock_);
    for (Pending* p : {&create_, &attach_, &detach_, &reset_}) p->observation.cancel();
}

// Without a vendor identifier the token is an empty string, and attachAccountWithName passes it on
// like that.
std::string AccountController::deviceToken() {
    return device::Device::identifierForVendor().value_or("");
}

bool AccountController::isAttached() const {
    auto credentials = Session::current().credentials();
    return credentials && credentials->getString("accountid");
}

bool AccountController::isDetachPending() const {
    std::lock_guard guard(lock_);
    return detach_.request != nullptr;
}

// For example, {"deviceUuid":"a1","mixpanelId":"m7"} returns "a1" and stores "m7" in the session,
// while the bare text a1 is returned unchanged and leaves the analytics id alone. An object
// without "deviceUuid" gives an empty string, which accountAnswer takes as a failure.
std::string AccountController::checkForTarvikV11AccountInfo(const std::string& answer) {
    auto parsed = base::Json::parse(answer);
    if (!parsed || !parsed->isDictionary()) return answer;
    const auto& object = parsed->dictionary();
    const base::String* analyticsId = object.getString("mixpanelId");
    Session::current().setMixpanelId(analyticsId ? std::optional<std::string>(*analyticsId) : std::nullopt);
    const base::String* account = object.getString("deviceUuid");
    return account ? *account : std::string();
}

// Call it with lock_ held and drop the reference before unlocking, since it points straight at a
// guarded member.
AccountController::Pending& AccountController::slot(Command command) {
    switch (command) {
        case Command::Create:
            return create_;
        case Command::Attach:
            return attach_;
        case Command::Detach:
            return detach_;
        case Command::Reset:
            break;
    }
    return reset_;
}

// The weak reference is resolved when the task runs, not when it is queued: a controller destroyed
// in between drops the task, and a living one is kept alive until the task returns.
void AccountController::onMain(std::function<void(AccountController&)> task) {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

// The delegate is looked up on the main queue at the last moment, so one that has gone away is
// skipped. A reset has no delegate method, hence its empty case.
void AccountController::tell(Command command, bool success) {
    onMain([command, success](AccountController& self) {
        auto delegate = self.delegate_.lock();
        if (!delegate) return;
        switch (command) {
            case Command::Create:
                delegate->accountControllerCreatedAccount(success);
                break;
            case Command::Attach:
                delegate->accountControllerAttachedAccount(success);
                break;
            case Command::Detach:
                delegate->accountControllerDetachedAccount(success);
                break;
            case Command::Reset:
                break;
        }
    });
}

void AccountController::start(Command command, std::shared_ptr<StringVelloRetriever> request) {
    if (!request) {
        // Nothing can be sent (an empty name or password): the outcome is a failure.
        if (command != Command::Reset) tell(command, false);
        return;
    }
    auto weak = base::weakSelf(this);
    base::Subscription replaced;
    {
        std::lock_guard guard(lock_);
        Pending& pending = slot(command);
        // Taking the old observation and storing the new request under one lock means an answer
        // sees either the old pair or the new one. An early return above leaves an earlier request
        // of this command pending.
        replaced = std::move(pending.observation);  // a replaced request's answer is ignored
        pending.request = request;
        pending.observation = deliverOnAnswerQueue(
            request, weak,
            [command](AccountController& self, const std::shared_ptr<StringVelloRetriever>& r) {
                self.answered(command, r);
            });
    }
    replaced.cancel();
    if (command == Command::Create || command == Command::Attach) {
        // Set before fetch() so that the handler is in place for the first failure. An expected
        // refusal is marked as handled by the owner; any other failure stays with the request
        // layer.
        request->setErrorHandler([command](const RequestFailure& failure) {
            return refusalIsAnswer(command == Command::Create, failure) ? FailureReport::byOwner
                                                                        : FailureReport::byRequestLayer;
        });
    }
    // Comes last: answered() recognises a request by its slot, so the slot has to be filled before
    // an answer can arrive.
    request->fetch();
}

bool AccountController::finish(Command command, const std::shared_ptr<StringVelloRetriever>& request) {
    base::Subscription observation;
    {
        std::lock_guard guard(lock_);
        Pending& pending = slot(command);
        // Compares identity, not just presence. If attach request A was replaced by B, a late
        // answer of A finds B here, returns false and leaves B pending.
        if (pending.request != request) return false;
        pending.request.reset();
        observation = std::move(pending.observation);
    }
    observation.cancel();
    return true;
}

// The body must match exactly and depends on the command: "authentication failed" counts for a
// log-in but not for a creation, where a 403 with that text is left to the request layer.
bool AccountController::refusalIsAnswer(bool creating, const RequestFailure& failure) {
    if (failure.status != 403) return false;
    const std::string body = failure.text();
    if (creating) return body == "account exists" || body == "bad secret";
    return body == "authentication failed";
}

// finish() acts as the gate: whoever empties the slot first handles the answer, and a second or
// outdated call stops here.
void AccountController::answered(Command command, const std::shared_ptr<StringVelloRetriever>& request) {
    if (!finish(command, request)) return;
    auto answer = request->response();
    switch (command) {
        case Command::Create:
        case Command::Attach:
            accountAnswer(command, answer);
            break;
        case Command::Detach: {
            // A missing answer compares unequal to "ok", so a request that ended without a
            // response counts as a failed detach.
            bool success = answer == "ok";
            if (success) {
                Session::current().setLoggedOut();
                onMain([](AccountController&) {
                    auto h = currentHooks();
                    h.trackAccount("logged out");
                    h.loggedOut();
                });
            }
            // Stands outside the success branch, so the providers are switched off after a refused
            // or unanswered detach too.
            onMain([](AccountController&) {
                auto h = currentHooks();
                if (h.turnOffAllActiveProviders)
                    h.turnOffAllActiveProviders();
                else
                    Session::current().disableAllLocalProviders();
            });
            tell(Command::Detach, success);
            break;
        }
        // The answer to a reset is not examined; emptying the slot in finish() is all that
        // happens.
        case Command::Reset:
            break;
    }
}

// An empty account id stands for every kind of failure: no response, an empty text, or an object
// without the id.
void AccountController::accountAnswer(Command command, const std::optional<std::string>& answer) {
    std::string accountId = answer ? checkForTarvikV11AccountInfo(*answer) : std::string();
    if (!accountId.empty()) {
        // Queued ahead of tell(), so the login is carried out before the delegate hears of
        // success.
        onMain([command, accountId](AccountController& self) {
            std::string name;
            {
                std::lock_guard guard(self.lock_);
                name = self.savedAccountName_;
            }
            bool created = command == Command::Create;
            // The third argument carries the name for a newly created account and is empty for an
            // attached one.
            Session::current().loginWithRegisteredId(
                base::Data(accountId), name, created ? std::optional<std::string>(name) : std::nullopt);
            currentHooks().trackAccount(created ? "created" : "logged in");
        });
    }
    tell(command, !accountId.empty());
}

// The name is stored first because the login in accountAnswer reads it back. The inner block
// releases lock_ before start(), which locks the same non-recursive mutex again.
void AccountController::createAccountWithName(const std::string& name, const std::string& password) {
    {
        std::lock_guard guard(lock_);
        savedAccountName_ = name;
    }
    // The stored setting says "disabled" and the command wants "allowed", hence the negation.
    bool analyticsAllowed = !base::UserDefaults::standard().boolForKey(MurvelMixpanel::DisableKey);
    start(Command::Create, BackendCommands::upgradeAccount(name, password, analyticsAllowed));
}

void AccountController::attachAccountWithName(const std::string& name, const std::string& password) {
    {
        std::lock_guard guard(lock_);
        savedAccountName_ = name;
    }
    start(Command::Attach, BackendCommands::attachAccount(name, password, deviceToken()));
}

// A detach that is still running is kept and the new call dropped, unlike the other commands,
// where a new request replaces the pending one.
void AccountController::detachCurrentAccount() {
    if (isDetachPending()) return;
    start(Command::Detach, BackendCommands::detachAccount());
}

// No outcome is reported to the delegate, not even when no request could be built.
void AccountController::forgotPassword(const std::string& email) {
    {
        std::lock_guard guard(lock_);
        savedEmail_ = email;
    }
    start(Command::Reset, BackendCommands::resetPassword(email));
}

}  // namespace murvel
