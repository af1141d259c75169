// Who this installation is to the backend: the device identity, the keychain credentials, the session id,
// the login state and the analytics id.
//
// A new installation registers with the two-step handshake ("validate" with the device identity, then
// "acknowledge"), then signs in with the account id, or the device user id while no account is attached.
// Each sign-in answer sets the session id and the login state and posts "UpdatedSession" (reason 0) or
// "UpdatedCredentials" (reasons 1 and 2), by which every request object learns of the new session.
//
// The controller exists from first use (request objects read the session id from it); it signs in only
// once the application has launched it (launch()): from then on it follows the application's activation
// and "InvalidSession". Sign-in answers are handled on the HTTP callback queue under the controller's lock;
// timers, retries, keychain writes and handshake decisions run on the main queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "views/AppNotification.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/RequestFailure.h"
#include "Vello/Session.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class SigninVelloRetriever;
class StringVelloRetriever;
class VelloPoster;

// The session's owner: it writes the session object (Vello/Session.h), which the layers below read.
class LoginController : public Session::Owner {
public:
    // Login states.
    using State = Session::LoginState;
    static constexpr State NoAnswerYet = Session::NoAnswerYet;
    static constexpr State SignInFailed = Session::SignInFailed;
    static constexpr State AccountAttached = Session::AccountAttached;
    static constexpr State NoAccountAttached = Session::NoAccountAttached;
    static constexpr const char* ApplicationDidBecomeActive = views::AppNotification::DidBecomeActive;
    // Posted when the backend knows this identity already (user information: the answers under "proceed"
    // and "abort"), when a handshake failed, and when the on-device providers are to be switched off.
    static constexpr const char* ExistingCredentialsNotification = "ExistingCredentials";
    static constexpr const char* FailedCredentialsNotification = "FailedCredentials";
    static constexpr const char* ResetProvidersNotification = "ResetProviders";
    // User defaults: onboarding done, and the identity made by "newdeviceid".
    static constexpr const char* HasOnboardedKey = "HasOnboarded";
    static constexpr const char* RegeneratedDeviceIdKey = "RegeneratedDeviceId";

    static LoginController& controller();

    // Start at launch: reads "HasOnboarded", follows activation and "InvalidSession". Nothing is sent until
    // the first activation.
    void launch();
    bool isLaunched() const { return launched_.load(); }

    // The current session id; nothing before the first usable sign-in answer and after it was cleared.
    std::optional<std::string> sessionId() const;
    void setSessionId(std::optional<std::string> sessionId);

    // Signs in (or starts the handshake) for a reason (Vello/Session.h).
    void loginWithReason(LoginReason reason) override;
    void loginOnActivation() { loginWithReason(LoginReason::Activation); }
    void refreshSession();

    // The device identity: "RegeneratedDeviceId" when set, else the device's identifier for this vendor.
    static std::optional<std::string> deviceIdentity();
    // {"userid", "name", "email", "accountid"} from the keychain item; nothing without a device user id.
    std::optional<base::Dictionary> credentials() const;
    std::optional<std::string> userUuid() const;
    std::optional<std::string> username() const;

    int getLoginControllerState() const { return Session::current().loginState(); }
    int currentLoginState() const { return Session::current().loginState(); }
    void setCurrentLoginState(int state) { Session::current().setLoginState(state); }
    void updateCurrentLoginState(int state) { Session::current().setLoginState(state); }

    void loginWithRegisteredId(const base::Data& accountId, const std::string& name,
                               const std::optional<std::string>& email) override;
    void loginAsUnregistered() override;
    void removeCredentials();
    void setLoggedOut() override;

    std::optional<std::string> mixpanelId() const;
    void registerMixpanelId(std::optional<std::string> identity);
    void setOnboarded(bool onboarded) override;
    bool hasOnboarded() const { return onboarded_.load(); }
    void reportEvent(const std::string& event);
    void reportEventOnboarded() override { reportEvent("onboarded"); }
    void reportEventVisited() { reportEvent("visited"); }
    void disableAllLocalProviders() override;
    bool isSettingUp() const { return settingUp_.load(); }
    void setSettingUp(bool settingUp) { settingUp_.store(settingUp); }

    // The two answers to "ExistingCredentials" (the backend knows this identity already, or another device
    // uses it): keep the identity and sign in without acknowledging it, or forget the credentials. The
    // notification's user information names them under "proceed" and "abort".
    void proceedWithExistingCredentials();
    void abortExistingCredentials();

    // Whether a sign-in or a "validate" step is waiting for its answer.
    bool isSignInPending() const;
    bool isValidatePending() const;

    // The reasons of the sign-ins asked for so far (oldest first), and a hook that sees each one (tests).
    std::vector<LoginReason> requestedLoginReasons() const;
    void setLoginHandler(std::function<void(LoginReason reason)> handler);

    // --- Application URLs ---
    // Every URL that opens the application: first the sign-in clients and controllers, then, with the
    // application's scheme, the host: "accept…"/"mixpanel…" (the analytics switch, after the person
    // confirms), "newdeviceid" (after the person confirms) and "dl" (the pending deep link of
    // DeepLinkManager). True when handled.
    bool handleURL(const net::URL& url, const std::optional<std::string>& sourceApplication = std::nullopt,
                   const base::Value& annotation = base::Value());
    // The platform's truth value of a text: after spaces, a sign and zeros, it begins with Y, y, T, t or 1-9.
    static bool truthValue(std::string_view text);

    // --- New device identity ---
    // After the person confirms: a 5-s countdown (abortable), then the keychain item is removed, a new
    // identity stored, the device's switches reset and the process ended.
    void createNewDeviceId();
    void regenerateDeviceId();
    void updateUserDefaultsForRegeneratedDevice();
    // How the process ends (tests replace it).
    void setProcessExitHandler(std::function<void(int status)> handler);

    // Back to the state of a process that has not launched the controller (tests).
    void reset();

private:
    LoginController();

    void signIn(LoginReason reason, const base::Dictionary& credentials);
    void startHandshake(const std::string& identity);
    void handleSigninAnswer(const std::shared_ptr<SigninVelloRetriever>& request, LoginReason reason);
    // A failed sign-in; true when it is settled here (a 404, no answer at all), false when the answer's
    // common path (no session, a retry after the back-off) follows.
    bool handleSigninFailure(const std::shared_ptr<SigninVelloRetriever>& request,
                             const RequestFailure& failure);
    void handleValidateAnswer(const std::shared_ptr<StringVelloRetriever>& request,
                              std::optional<std::string> answer);
    void handleValidate(const std::optional<std::string>& answer, const std::string& userid);
    void acknowledgeRegistrationForUserid(const std::string& userid);
    void handleAcknowledgeAnswer(const std::shared_ptr<StringVelloRetriever>& request);
    // Drops the pending sign-in if it is `request` (any pending one when null); true when it dropped one.
    bool dropSignin(const std::shared_ptr<SigninVelloRetriever>& request);
    void retrySigninLater(double seconds, bool onlyWithoutSession);

public:
    // The session id of a sign-in answer (its second element), when it has the session id's form.
    static std::optional<std::string> sessionIdFromAnswer(const base::Value& answer);

private:
    // After a sign-in that got no usable answer: 5 s, doubling with each failure in a row up to 5 minutes.
    double nextSigninRetryDelay();
    void credentialsRemoved();
    void post(const char* name, base::Dictionary userInfo = base::Dictionary());
    // Runs `task` on the main queue after `seconds` unless the controller was reset meanwhile.
    void later(double seconds, std::function<void()> task);

    mutable std::mutex lock_;  // no path takes it while holding it
    std::atomic<bool> launched_{false};
    std::atomic<bool> settingUp_{false};
    std::atomic<bool> onboarded_{false};
    std::atomic<unsigned> generation_{0};
    std::atomic<int> signinFailures_{0};  // sign-ins in a row without a usable answer

    RequestSlot<SigninVelloRetriever> signinRetriever_;
    RequestSlot<StringVelloRetriever> registerValidateRetriever_;
    RequestSlot<StringVelloRetriever> registerAcknowledgeRetriever_;
    RequestSlot<StringVelloRetriever> reportEvent_;
    std::optional<std::string> existingCredentialsUserid_;
    std::vector<base::ObserverToken> observers_;

    std::vector<LoginReason> requestedReasons_;
    std::function<void(LoginReason)> loginHandler_;

    void confirmAnalyticsSwitch(bool enable, bool mixpanelHost);

    std::function<void(int)> exitHandler_;
    std::shared_ptr<bool> regenerationAborted_;
};

}  // namespace murvel
