/*
 * Signs the application in to the backend and keeps its session current. A sign-in starts in
 * loginWithReason: with a stored user id it goes straight to signIn, otherwise a handshake has the
 * backend validate this device's identity, stores it as credentials and comes back to
 * loginWithReason. An answer counts only while its request is still the one held in its slot under
 * lock_; the result goes to the shared Session and out as a notification. Delayed steps run on the
 * main queue through later, and reset voids those still waiting. launch must come first, since
 * until then reasons are recorded but nothing is sent. The rest covers account removal,
 * application URLs and the new device identity, which ends the process.
 */
#include "LoginController.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentManager.h"
#include "Vello/CredentialsHelper.h"
#include "Vello/ErrorReporter.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "Vello/RequestHelpers.h"
#include "Vello/SigninVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Bundle.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "device/Device.h"
#include "device/Keychain.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "services/ConnectivityManager.h"
#include "services/DeepLinkManager.h"
#include "services/MurvelMixpanel.h"
#include "services/NoticesManager.h"
#include "services/PersistentDataCacheManager.h"
#include "services/PinCodeInformationManager.h"
#include "services/ProviderLogger.h"
#include "services/ServiceSignInController.h"
#include "services/SpotifyMusicPlayer.h"
#include "shell/DemoController.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/ICloudCredentialsViewController.h"

namespace murvel {

namespace {

// The failure callback handed to the credentials calls below. It reports and does nothing more, so
// a keychain failure schedules no retry.
void reportKeychainFailure(const std::string& message) {
    ErrorReporter::reportError(nullptr, std::nullopt, message);
}

// Element 1 of a sign-in answer: a text as it is, a whole number as its decimal digits.
// A session id is a text of 1 to 256 letters, digits, "-", "_", "." or "~": it travels as a path component
// as it is. Anything else (a number, control characters, a path) is no session id.
std::optional<std::string> sessionText(const base::Value& value) {
    const auto* text = value.getString();
    if (!text || text->empty() || text->size() > 256) return std::nullopt;
    // The bytes are read unsigned, so one of 128 or more, as in the UTF-8 form of an accented
    // letter, lies outside each range and the whole text is refused.
    for (unsigned char c : std::string_view(*text)) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
        if (!allowed) return std::nullopt;
    }
    return std::string(*text);
}

}  // namespace

LoginController::LoginController() {
    Session::current().setOwner(this);
}

LoginController& LoginController::controller() {
    // The instance is not deleted, so queued tasks and observers that capture a bare this stay
    // valid until the process ends.
    static LoginController* shared = new LoginController();  // lives for the whole process
    return *shared;
}

void LoginController::launch() {
    // The exchange lets one of several concurrent calls through, so the observers are registered
    // once. reset clears the flag, after which launch works again.
    if (launched_.exchange(true)) return;
    Session::current().setLoginState(NoAnswerYet);
    onboarded_ = base::UserDefaults::standard().boolForKey(HasOnboardedKey);
    auto& center = base::NotificationCenter::defaultCenter();
    std::lock_guard guard(lock_);
    observers_.push_back(center.addObserver(ApplicationDidBecomeActive, nullptr,
                                            [this](const base::Notification&) { loginOnActivation(); }));
    observers_.push_back(center.addObserver(Session::InvalidSessionNotification, nullptr,
                                            [this](const base::Notification&) { refreshSession(); }));
}

// The session id, the analytics id and the credentials are held by Session::current(); the
// accessors here forward to it, so there is no second copy to keep in step.
std::optional<std::string> LoginController::sessionId() const {
    return Session::current().sessionId();
}

void LoginController::setSessionId(std::optional<std::string> sessionId) {
    Session::current().setSessionId(std::move(sessionId));
}

std::optional<std::string> LoginController::mixpanelId() const {
    return Session::current().mixpanelId();
}

void LoginController::registerMixpanelId(std::optional<std::string> identity) {
    Session::current().setMixpanelId(std::move(identity));
}

// Pending lasts from signIn until dropSignin, a replacement or reset. It includes the two seconds
// handleSigninFailure waits after a 404, when the request itself is already answered.
bool LoginController::isSignInPending() const {
    std::lock_guard guard(lock_);
    return signinRetriever_.request != nullptr;
}

bool LoginController::isValidatePending() const {
    std::lock_guard guard(lock_);
    return registerValidateRetriever_.request != nullptr;
}

std::vector<LoginReason> LoginController::requestedLoginReasons() const {
    std::lock_guard guard(lock_);
    return requestedReasons_;
}

// The handler is told of each reason, also before launch and when signIn then declines to send
// because a request is pending. reset removes it.
void LoginController::setLoginHandler(std::function<void(LoginReason reason)> handler) {
    std::lock_guard guard(lock_);
    loginHandler_ = std::move(handler);
}

void LoginController::post(const char* name, base::Dictionary userInfo) {
    base::NotificationCenter::defaultCenter().post(name, static_cast<const void*>(this), std::move(userInfo));
}

// Runs the task on the main queue, at once in turn for zero or less, otherwise after the delay.
// The generation is taken now and compared when the task is due: reset raises it, so a task queued
// under generation 3 does nothing once it is 4.
void LoginController::later(double seconds, std::function<void()> task) {
    unsigned generation = generation_.load();
    auto run = [this, generation, task = std::move(task)] {
        if (generation_.load() == generation) task();
    };
    if (seconds <= 0)
        base::DispatchQueue::main()->async(std::move(run));
    else
        base::DispatchQueue::main()->asyncAfter(seconds, std::move(run));
}

// --- Identity and credentials ---

std::optional<std::string> LoginController::deviceIdentity() {
    // An identity made by updateUserDefaultsForRegeneratedDevice goes before the vendor's
    // identifier. The result may be empty, in which case loginWithReason asks again a second
    // later.
    auto& defaults = base::UserDefaults::standard();
    if (auto regenerated = defaults.stringForKey(RegeneratedDeviceIdKey)) {
        if (base::Crypto::isUUID(*regenerated)) return *regenerated;
        // A damaged stored identity would keep the installation from ever signing in: make a new one.
        std::string fresh = base::Crypto::uuidV4();
        defaults.setString(RegeneratedDeviceIdKey, fresh);
        return fresh;
    }
    return device::Device::identifierForVendor();
}

std::optional<base::Dictionary> LoginController::credentials() const {
    return Session::current().credentials();
}

std::optional<std::string> LoginController::userUuid() const {
    return Session::current().userUuid();
}

std::optional<std::string> LoginController::username() const {
    return Session::current().username();
}

// --- Signing in ---

void LoginController::loginWithReason(LoginReason reason) {
    // The handler is copied under the lock and called after it is released, so it may call back
    // into the controller.
    std::function<void(LoginReason)> hook;
    {
        std::lock_guard guard(lock_);
        requestedReasons_.push_back(reason);
        hook = loginHandler_;
    }
    if (hook) hook(reason);
    if (!launched_) return;

    auto current = credentials();
    auto identity = deviceIdentity();
    if (!identity) {
        // Without an identity neither a sign-in nor a handshake can be addressed. The new attempt
        // passes through this method again, so it is recorded as a further Retry.
        later(1.0, [this] { loginWithReason(LoginReason::Retry); });
        return;
    }
    // A stored user id means the handshake is already behind this installation. Without one the
    // identity has to be validated first.
    if (current && current->getString("userid")) {
        auto& demo = DemoController::getSingletonInstance();
        if (demo.isDemoMode()) {
            // The demo account in place of the stored one, under this device's own user id.
            auto demoCredentials = demo.demoCredentials();
            demoCredentials.set("userid", *current->getString("userid"));
            signIn(reason, demoCredentials);
            return;
        }
        signIn(reason, *current);
        return;
    }
    startHandshake(*identity);
}

// The credentials must hold "accountid" or "userid": the user id is dereferenced unchecked when
// there is no account id. loginWithReason makes sure of it for both of its calls. The account id
// wins when both are there.
void LoginController::signIn(LoginReason reason, const base::Dictionary& credentials) {
    const base::String* account = credentials.getString("accountid");
    const std::string& id = account ? *account : *credentials.getString("userid");
    const auto& bundle = base::Bundle::main();
    std::vector<std::string> path = {
        "signin", stringByAddingPercentEscapesForNonASCIICharacters(id),
        stringByAddingPercentEscapesForNonASCIICharacters(bundle.infoString("CFBundleName")),
        stringByAddingPercentEscapesForNonASCIICharacters(bundle.infoString("MurvelVersion")),
        stringByAddingPercentEscapesForNonASCIICharacters(bundle.infoString("CFBundleVersion"))};
    std::shared_ptr<SigninVelloRetriever> request;
    base::Subscription replaced;
    {
        std::lock_guard guard(lock_);
        // One sign-in at a time: a further reason is dropped while a request is pending. An
        // endpoint switch is the exception, because the pending request went to the former
        // endpoint.
        if (signinRetriever_.request && reason != LoginReason::EndpointSwitch) return;
        replaced = std::move(signinRetriever_.observation);  // the replaced request finishes unobserved
        // The old session goes under the same lock that handleSigninAnswer holds while it stores a
        // new one, so a late answer from the former endpoint cannot put its session back after
        // this.
        if (reason == LoginReason::EndpointSwitch) Session::current().setSessionId(std::nullopt);
        request = SigninVelloRetriever::withQuery(std::move(path));
        signinRetriever_.observation = deliverOnAnswerQueue(
            request, this, [reason](LoginController& self, const std::shared_ptr<SigninVelloRetriever>& r) {
                self.handleSigninAnswer(r, reason);
            });
        // A 404 is the sign-in's own answer (an unknown account, a device not yet known): never reported.
        request->setErrorHandler([](const RequestFailure& failure) {
            return failure.status == 404 ? FailureReport::byOwner : FailureReport::byRequestLayer;
        });
        signinRetriever_.request = request;
    }
    replaced.cancel();
    // The fetch comes last. An answer that arrived before the slot held the request would be taken
    // for a replaced one and ignored.
    request->fetch();
}

// Empties the sign-in slot if it holds the given request, or whatever it holds when the argument
// is null. Returns false, with nothing changed, if the slot is empty or a newer request has taken
// it. The subscription is cancelled after the lock is released.
bool LoginController::dropSignin(const std::shared_ptr<SigninVelloRetriever>& request) {
    base::Subscription dropped;
    {
        std::lock_guard guard(lock_);
        if (!signinRetriever_.request || (request && signinRetriever_.request != request)) return false;
        signinRetriever_.request.reset();
        dropped = std::move(signinRetriever_.observation);
    }
    dropped.cancel();
    return true;
}

// An answer that is no array, or has fewer than two elements, gives no session id; neither does a
// second element that sessionText refuses.
std::optional<std::string> LoginController::sessionIdFromAnswer(const base::Value& answer) {
    const base::Array* elements = answer.getArray();
    return elements && elements->size() >= 2 ? sessionText((*elements)[1]) : std::nullopt;
}

// Doubles from 5 s and counts the failure as it goes: 5, 10, 20, 40, 80, 160, then 300 for the
// seventh and later ones, where 5 * 64 = 320 is cut. Limiting the shift to 6 keeps it in range
// however long the failures go on.
double LoginController::nextSigninRetryDelay() {
    int failures = signinFailures_++;
    return std::min(300.0, 5.0 * double(1 << std::min(failures, 6)));
}

// With onlyWithoutSession the check is made when the delay is over, not now, so a sign-in that
// succeeded meanwhile makes the retry fall away.
void LoginController::retrySigninLater(double seconds, bool onlyWithoutSession) {
    later(seconds, [this, onlyWithoutSession] {
        if (onlyWithoutSession && sessionId()) return;
        loginWithReason(LoginReason::Retry);
    });
}

void LoginController::handleSigninAnswer(const std::shared_ptr<SigninVelloRetriever>& request,
                                         LoginReason reason) {
    // A failure that is not settled there, such as a status of 500, goes on to the check below.
    // Without a session id it ends in the report and the back-off.
    if (auto failure = request->failure(); failure && handleSigninFailure(request, *failure)) return;
    bool usable = false;
    bool accountAttached = false;
    {
        // The check that the request is still current and the storing of its session happen under
        // one lock, so no replacement can come between them.
        std::lock_guard guard(lock_);
        if (signinRetriever_.request != request) return;  // replaced or dropped meanwhile
        auto answer = request->response();
        const base::Array* elements = answer ? answer->getArray() : nullptr;
        std::optional<std::string> session = answer ? sessionIdFromAnswer(*answer) : std::nullopt;
        if (!session) {
            Session::current().setSessionId(std::nullopt);
        } else {
            usable = true;
            int state = SignInFailed;
            // Element 3 marks the account: a text that is not empty means attached; an empty one,
            // or another type, means signed in without an account. A shorter answer that has a
            // session id still stores it, with the state left at SignInFailed.
            if (elements->size() >= 4) {
                const auto* marker = (*elements)[3].getString();
                accountAttached = marker && !marker->empty();
                state = accountAttached ? AccountAttached : NoAccountAttached;
            }
            std::optional<std::string> analyticsId;
            if (elements->size() >= 6)
                if (const auto* identity = (*elements)[5].getString()) analyticsId = *identity;
            Session::current().signedIn(std::move(*session), state, std::move(analyticsId));
        }
    }
    // The slot is emptied before the notifications below, because an observer that asks for a new
    // sign-in would otherwise be turned away by the pending check in signIn.
    dropSignin(request);
    if (DemoController::getSingletonInstance().isDemoMode())
        DemoController::getSingletonInstance().loginDone(usable);
    if (!usable) {
        // No usable answer: reported, no session notification; tried again after the back-off (5 s at first)
        // unless a session arrived meanwhile.
        ErrorReporter::reportErrorInFunction(__func__, __FILE__, __LINE__, nullptr, std::nullopt,
                                             "Malformed sign-in answer: no session id of the expected form");
        retrySigninLater(nextSigninRetryDelay(), true);
        return;
    }
    // A success starts the back-off over, so the next failure waits 5 s again.
    signinFailures_ = 0;
    if (accountAttached)
        later(0, [] { CheckPointSupervisor::getSingletonInstance().setCheckPointReached("loginDone"); });
    // After Activation, which refreshSession uses for an invalid session, only the session is
    // announced as new. Other reasons may have brought another account, so they announce the
    // credentials.
    post(reason == LoginReason::Activation ? Session::UpdatedSessionNotification
                                           : Session::UpdatedCredentialsNotification);
}

// Returns true when the failure is dealt with and handleSigninAnswer must stop, false when it
// should go on to examine the answer.
bool LoginController::handleSigninFailure(const std::shared_ptr<SigninVelloRetriever>& request,
                                          const RequestFailure& failure) {
    const long status = failure.status;
    const std::string body = failure.text();
    {
        std::lock_guard guard(lock_);
        // A request no longer in the slot counts as dealt with, so its failure neither changes the
        // login state nor removes credentials.
        if (signinRetriever_.request != request) return true;
    }
    Session::current().setLoginState(SignInFailed);
    if (DemoController::getSingletonInstance().isDemoMode())
        DemoController::getSingletonInstance().loginDone(false);
    if (status == 404) {
        // The backend does not know the account. In demo mode the refused account is the demo one,
        // so the stored credentials stay and only the request is dropped. Otherwise they are
        // removed, and credentialsRemoved empties the slot before it starts again.
        if (body == "no such account") {
            if (DemoController::getSingletonInstance().isDemoMode()) {
                dropSignin(request);
            } else {
                removeCredentials();
            }
        } else {
            // For any other 404 the request stays in its slot for two seconds, which holds off
            // other sign-ins. It must be dropped before loginWithReason, or signIn would find it
            // pending and send nothing.
            later(2.0, [this, request] {
                dropSignin(request);
                loginWithReason(LoginReason::Retry);
            });
        }
        return true;
    }
    if (status == 0) {
        // No answer at all (a time-out or a refused peer): dropped here and tried again later.
        dropSignin(request);
        retrySigninLater(nextSigninRetryDelay(), true);
        return true;
    }
    return false;
}

// Answers the invalid-session notification. Repeated notifications during a pending sign-in start
// nothing, and without a stored user id there is no session to renew, so no handshake begins here.
void LoginController::refreshSession() {
    if (isSignInPending()) return;
    auto current = credentials();
    if (current && current->getString("userid")) loginWithReason(LoginReason::Activation);
}

// --- Handshake ---

void LoginController::startHandshake(const std::string& identity) {
    std::shared_ptr<StringVelloRetriever> request;
    {
        std::lock_guard guard(lock_);
        // One validation at a time: while one is pending its answer carries the sign-in on, so a
        // second call has nothing to add.
        if (registerValidateRetriever_.request) return;
        request = StringVelloRetriever::withQuery(
            {"handshake", "validate", stringByAddingPercentEscapesForNonASCIICharacters(identity)});
        // The identity travels with the request, so the answer is applied to the one that was
        // asked about, even if deviceIdentity would now return another.
        request->setUserInfo(base::Dictionary{{"userid", identity}});
        registerValidateRetriever_.observation = deliverOnAnswerQueue(
            request, this, [](LoginController& self, const std::shared_ptr<StringVelloRetriever>& r) {
                self.handleValidateAnswer(r, r->response());
            });
        request->setErrorHandler([](const RequestFailure& failure) {
            return failure.status == 404 ? FailureReport::byOwner : FailureReport::byRequestLayer;
        });
        registerValidateRetriever_.request = request;
    }
    request->fetch();
}

// Empties the slot before the answer is acted on, so a handshake started as a result is not taken
// for a second one. The rest runs on the main queue through later, and reset can still void it.
void LoginController::handleValidateAnswer(const std::shared_ptr<StringVelloRetriever>& request,
                                           std::optional<std::string> answer) {
    base::Subscription dropped;
    std::string userid;
    {
        std::lock_guard guard(lock_);
        if (registerValidateRetriever_.request != request) return;
        registerValidateRetriever_.request.reset();
        dropped = std::move(registerValidateRetriever_.observation);
        const auto* id = request->userInfo() ? request->userInfo()->getString("userid") : nullptr;
        userid = id ? *id : std::string();
    }
    dropped.cancel();
    later(0, [this, answer, userid] { handleValidate(answer, userid); });
}

// "OK" stores the user id and acknowledges the registration before signing in; "OK-UNREGISTERED"
// stores it and signs in directly. "UNREGISTERED" and "COLLISION" store nothing until someone
// decides. Any other answer, or none, is announced as failed credentials.
void LoginController::handleValidate(const std::optional<std::string>& answer, const std::string& userid) {
    if (answer == "OK" || answer == "OK-UNREGISTERED") {
        bool acknowledge = answer == "OK";
        CredentialsHelper::updateOrAddCredentialsWithUserid(
            userid,
            [&] {
                if (acknowledge)
                    acknowledgeRegistrationForUserid(userid);
                else
                    loginWithReason(LoginReason::Retry);
            },
            reportKeychainFailure);
        return;
    }
    if (answer == "UNREGISTERED" || answer == "COLLISION") {
        {
            std::lock_guard guard(lock_);
            // Kept until proceedWithExistingCredentials or abortExistingCredentials takes it. It
            // is set before the notification, so an observer may proceed at once.
            existingCredentialsUserid_ = userid;
        }
        post(ExistingCredentialsNotification, base::Dictionary{{"proceed", "proceedWithExistingCredentials"},
                                                               {"abort", "abortExistingCredentials"}});
        return;
    }
    post(FailedCredentialsNotification);
}

void LoginController::proceedWithExistingCredentials() {
    std::optional<std::string> userid;
    {
        std::lock_guard guard(lock_);
        // Taking the id out makes the decision count once: a second call, or one after an abort,
        // finds nothing and does nothing.
        userid = std::exchange(existingCredentialsUserid_, std::nullopt);
    }
    // Continues as if the backend had answered "OK-UNREGISTERED": the user id is stored and the
    // sign-in follows without an acknowledgement.
    if (userid) handleValidate("OK-UNREGISTERED", *userid);
}

void LoginController::abortExistingCredentials() {
    {
        std::lock_guard guard(lock_);
        existingCredentialsUserid_.reset();
    }
    removeCredentials();
}

// Reached from handleValidate after the user id has been stored. A newer acknowledgement replaces
// a pending one, whose answer then goes unobserved.
void LoginController::acknowledgeRegistrationForUserid(const std::string& userid) {
    std::shared_ptr<StringVelloRetriever> request;
    base::Subscription replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::move(registerAcknowledgeRetriever_.observation);
        request = StringVelloRetriever::withQuery(
            {"handshake", "acknowledge", stringByAddingPercentEscapesForNonASCIICharacters(userid)});
        request->setUserInfo(base::Dictionary{{"userid", userid}});
        registerAcknowledgeRetriever_.observation =
            deliverOnAnswerQueue(request, this, &LoginController::handleAcknowledgeAnswer);
        request->setErrorHandler([](const RequestFailure& failure) {
            return failure.status == 404 ? FailureReport::byOwner : FailureReport::byRequestLayer;
        });
        registerAcknowledgeRetriever_.request = request;
    }
    replaced.cancel();
    request->fetch();
}

void LoginController::handleAcknowledgeAnswer(const std::shared_ptr<StringVelloRetriever>& request) {
    base::Subscription dropped;
    {
        std::lock_guard guard(lock_);
        if (registerAcknowledgeRetriever_.request != request) return;
        registerAcknowledgeRetriever_.request.reset();
        dropped = std::move(registerAcknowledgeRetriever_.observation);
    }
    dropped.cancel();
    // The content of the answer is not looked at. The credentials are already stored, so the
    // sign-in follows whatever the backend said.
    later(0, [this] { loginWithReason(LoginReason::Retry); });
}

// --- Account changes ---

void LoginController::loginWithRegisteredId(const base::Data& accountId, const std::string& name,
                                            const std::optional<std::string>& email) {
    // The change of credentials is queued on the main queue, and the sign-in starts from its
    // success callback, so loginWithReason reads the new account. On a keychain failure the error
    // is reported and no sign-in starts from here.
    later(0, [this, accountId, name, email] {
        CredentialsHelper::updateOrAddCredentialsWithUuid(
            accountId, name, email, [this] { loginWithReason(LoginReason::Retry); }, reportKeychainFailure);
    });
}

void LoginController::loginAsUnregistered() {
    later(0, [this] {
        CredentialsHelper::setUnregisteredCredentials([this] { loginWithReason(LoginReason::Retry); },
                                                      reportKeychainFailure);
    });
}

// Both a deleted item and a missing one end in credentialsRemoved. If the keychain fails, the
// error is reported and the session and the caches stay as they are.
void LoginController::removeCredentials() {
    later(0, [this] {
        CredentialsHelper::retrieveCredentials(
            [this](const CredentialsHelper::Item& item) {
                CredentialsHelper::deleteCredentialsForItem(
                    item, [this](std::optional<std::string>) { credentialsRemoved(); },
                    reportKeychainFailure);
            },
            [this] { credentialsRemoved(); },  // no item: already removed
            reportKeychainFailure);
    });
}

void LoginController::credentialsRemoved() {
    // The mail bodies, the record content and the answers kept belong to the account that leaves, and so
    // does its PIN lock.
    PersistentDataCacheManager::getSingletonInstance().removeAllData();
    ContentManager::removeAllCachedContent();
    JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    PinCodeInformationManager::forgetAccountLock();
    setSessionId(std::nullopt);
    // A sign-in still pending belongs to the removed account. It has to go before the retry below,
    // which signIn would otherwise turn away.
    dropSignin(nullptr);
    post(Session::UpdatedCredentialsNotification);
    // With no stored user id left, this attempt goes to the handshake and registers the device's
    // identity afresh.
    later(0, [this] { loginWithReason(LoginReason::Retry); });
}

// The state changes at once, while the removal is only queued; the session id is still there until
// credentialsRemoved runs.
void LoginController::setLoggedOut() {
    removeCredentials();
    Session::current().setLoginState(NoAccountAttached);
}

// Updates the copy in memory and the stored setting that launch reads, then announces it through
// the same notification as a change of credentials.
void LoginController::setOnboarded(bool onboarded) {
    onboarded_ = onboarded;
    base::UserDefaults::standard().setBool(HasOnboardedKey, onboarded);
    post(Session::UpdatedCredentialsNotification);
}

void LoginController::reportEvent(const std::string& event) {
    auto request = StringVelloRetriever::withCommand(
        "reportevent", {stringByAddingPercentEscapesForNonASCIICharacters(event)});
    base::Subscription replaced;
    {
        std::lock_guard guard(lock_);
        // Kept until it is answered; a failed one until the next event replaces it.
        replaced = std::move(reportEvent_.observation);
        reportEvent_.request = request;
        reportEvent_.observation = deliverOnAnswerQueue(
            request, this, [](LoginController& self, const std::shared_ptr<StringVelloRetriever>& r) {
                if (!r->response()) return;
                // Declared before the guard, so it is destroyed after the lock is released and the
                // subscription does not end while lock_ is held.
                base::Subscription done;
                std::lock_guard guard(self.lock_);
                if (self.reportEvent_.request != r) return;
                self.reportEvent_.request.reset();
                done = std::move(self.reportEvent_.observation);
            });
    }
    replaced.cancel();
    request->fetch();
}

// Switches nothing off itself; the observers of the notification do the work.
void LoginController::disableAllLocalProviders() {
    post(ResetProvidersNotification);
}

// Takes the controller back to its state before launch. The observers and subscriptions are moved
// into locals, which are released when the method returns, after the lock is gone.
void LoginController::reset() {
    std::vector<base::ObserverToken> observers;
    base::Subscription a, b, c, d;
    {
        std::lock_guard guard(lock_);
        // Voids the tasks queued through later: pending retries, the identity countdown and the
        // delayed exit.
        ++generation_;
        launched_ = false;
        signinFailures_ = 0;
        observers = std::move(observers_);
        observers_.clear();
        a = std::move(signinRetriever_.observation);
        b = std::move(registerValidateRetriever_.observation);
        c = std::move(registerAcknowledgeRetriever_.observation);
        signinRetriever_.request.reset();
        registerValidateRetriever_.request.reset();
        registerAcknowledgeRetriever_.request.reset();
        d = std::move(reportEvent_.observation);
        reportEvent_.request.reset();
        exitHandler_ = nullptr;
        if (regenerationAborted_) *regenerationAborted_ = true;
        regenerationAborted_.reset();
        Session::current().clear();
        requestedReasons_.clear();
        loginHandler_ = nullptr;
        existingCredentialsUserid_.reset();
        onboarded_ = false;
        settingUp_ = false;
    }
    ServiceSignInController::shared().reset();
}

// --- Application URLs ---

bool LoginController::truthValue(std::string_view text) {
    // Skips leading white space, one sign and zeros, then judges the first character left. "
    // +0042" comes down to "4" and is true; "0", "-0", "no" and an empty text are false; "00Y" is
    // true.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool LoginController::handleURL(const net::URL& url, const std::optional<std::string>&, const base::Value&) {
    // The sign-in services and the music player are asked first, as their return URLs need not
    // carry this application's scheme.
    if (ServiceSignInController::shared().handleURL(url)) return true;
    if (SpotifyMusicPlayer::getSingletonInstance().handleURL(url)) return true;

    // Both sides are lowered, so the scheme matches the bundle identifier whatever its case. Past
    // this point the URL counts as handled, even if its host is none of those below.
    if (base::toLower(url.scheme()) != base::toLower(base::Bundle::main().bundleIdentifier())) return false;
    std::string host = base::toLower(url.host());
    // The host need only begin with the word. A true value under "accept" asks to turn analytics
    // off, and "0" there asks to turn them on.
    if (host.rfind("accept", 0) == 0 || host.rfind("mixpanel", 0) == 0) {
        bool value = truthValue(url.lastPathComponent());
        bool mixpanelHost = host.rfind("mixpanel", 0) == 0;
        // "accept" turns analytics off with a true value, "mixpanel" turns it on.
        confirmAnalyticsSwitch(mixpanelHost ? value : !value, mixpanelHost);
    } else if (host == "newdeviceid") {
        device::AlertPresenter::shared().present(
            device::Alert{"Create new identity",
                          "Replace this device's identity? The application will end and register anew.",
                          {{"Abort", device::AlertAction::Cancel, nullptr},
                           {"Replace", device::AlertAction::Destructive, [this] { createNewDeviceId(); }}}});
    } else if (host == "dl") {
        auto components = url.pathComponents();
        if (!components.empty() && !components.front().empty())
            DeepLinkManager::getSingletonInstance().requestDeepLink(components.front());
    }
    return true;
}

// Nothing is written until OK is chosen; Cancel has no action.
void LoginController::confirmAnalyticsSwitch(bool enable, bool mixpanelHost) {
    auto apply = [enable, mixpanelHost] {
        auto& defaults = base::UserDefaults::standard();
        if (mixpanelHost) base::Log::info("Mixpanel enable: %s", enable ? "true" : "false");
        // The stored key says disabled, so the value is inverted: turning analytics on stores
        // false.
        defaults.setBool(MurvelMixpanel::DisableKey, !enable);
        defaults.removeObjectForKey(MurvelMixpanel::AllowAcceptanceTestingKey);
    };
    device::AlertPresenter::shared().present(device::Alert{
        "Usage analytics",
        enable ? "Turn usage analytics on?" : "Turn usage analytics off?",
        {{"Cancel", device::AlertAction::Cancel, nullptr}, {"OK", device::AlertAction::Default, apply}}});
}

// --- New device identity ---

void LoginController::setProcessExitHandler(std::function<void(int status)> handler) {
    std::lock_guard guard(lock_);
    exitHandler_ = std::move(handler);
}

// The countdown and the alert's Abort share one flag. A second call sets the flag of the first
// countdown, so two requests end in one new identity, five seconds after the later one.
void LoginController::createNewDeviceId() {
    auto aborted = std::make_shared<bool>(false);
    {
        std::lock_guard guard(lock_);
        if (regenerationAborted_) *regenerationAborted_ = true;  // one countdown at a time
        regenerationAborted_ = aborted;
    }
    // The flag is read once, when the five seconds are over. An Abort chosen after that no longer
    // stops anything.
    later(5.0, [this, aborted] {
        if (!*aborted) regenerateDeviceId();
    });
    device::AlertPresenter::shared().present(
        device::Alert{"Create new identity",
                      "This device will selfdestruct in five seconds!",
                      {{"Abort", device::AlertAction::Cancel, [aborted] { *aborted = true; }}}});
}

// The credentials go first and the identity changes only after that, so a keychain failure leaves
// the old identity in place and the process running. credentialsRemoved is not used here, because
// it would sign in again under the old identity.
void LoginController::regenerateDeviceId() {
    auto failed = [](const std::string& message) { reportKeychainFailure(message); };
    CredentialsHelper::retrieveCredentials(
        [this, failed](const CredentialsHelper::Item& item) {
            CredentialsHelper::deleteCredentialsForItem(
                item, [this](std::optional<std::string>) { updateUserDefaultsForRegeneratedDevice(); },
                failed);
        },
        [this] { updateUserDefaultsForRegeneratedDevice(); }, failed);
}

void LoginController::updateUserDefaultsForRegeneratedDevice() {
    auto& defaults = base::UserDefaults::standard();
    std::string identity = base::Crypto::uuidV4();
    // deviceIdentity reads this key first, so the next start validates the new identity.
    defaults.setString(RegeneratedDeviceIdKey, identity);
    for (const char* key : ConnectivityManager::ProviderSwitchKeys) defaults.removeObjectForKey(key);
    for (const char* key :
         {EMailCredentialsViewController::kFailedAccountKey,
          ICloudCredentialsViewController::kFailedAppleIdKey, NoticesManager::ObservedUnregisteredDateKey})
        defaults.removeObjectForKey(key);
    // The settings are written out before the exit is scheduled, so the new identity is stored by
    // the time the process ends.
    defaults.synchronize();
    // A reset within this quarter second cancels the exit but not the change: the new identity is
    // already stored.
    later(0.25, [this, identity] {
        base::Log::info("[LoginController]:Changed to UUID %s", identity.c_str());
        std::function<void(int)> handler;
        {
            std::lock_guard guard(lock_);
            handler = exitHandler_;
        }
        // A handler that is set stands in for the exit, and the process then goes on if the
        // handler returns.
        if (handler)
            handler(0);
        else
            std::exit(0);
    });
}

}  // namespace murvel
