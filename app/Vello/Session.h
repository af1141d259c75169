// Who is signed in, as the request objects, the caches, the error reports and the sign-in controllers see
// it: the session id, the login state and the analytics id that the sign-in answers set, and the user from
// the keychain item. The login controller writes it; every layer below the application's top reads it here.
//
// The values live under the session's own lock: reads and writes come from any queue. A lower layer that
// needs the login controller to act (sign in again, log out) asks the owner that the application installed
// at start; without an owner such a request is dropped.
#pragma once

#include <optional>
#include <string>

#include "base/Synchronized.h"
#include "base/Value.h"

namespace murvel {

// Why a sign-in is asked for.
enum class LoginReason : int {
    Activation = 0,      // the application became active, or the session was found invalid
    Retry = 1,           // a retry, or changed credentials
    EndpointSwitch = 2,  // the backend's address changed: the old session is dropped
};

class Session {
public:
    enum LoginState : int { NoAnswerYet = 0, SignInFailed = 1, AccountAttached = 2, NoAccountAttached = 3 };

    // What the lower layers ask of the login controller.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void loginWithReason(LoginReason reason) = 0;
        virtual void loginWithRegisteredId(const base::Data& accountId, const std::string& name,
                                           const std::optional<std::string>& email) = 0;
        virtual void setLoggedOut() = 0;
        virtual void loginAsUnregistered() = 0;
        virtual void setOnboarded(bool onboarded) = 0;
        virtual void disableAllLocalProviders() = 0;
        // Tells the backend that this installation finished onboarding ("reportevent" "onboarded").
        virtual void reportEventOnboarded() {}
    };

    // Posted by the login controller after a usable sign-in answer: "UpdatedSession" for a sign-in on
    // activation, "UpdatedCredentials" for the others and whenever the credentials changed. A request that
    // the backend refused for its session posts "InvalidSession"; the login controller signs in again.
    static constexpr const char* UpdatedSessionNotification = "UpdatedSession";
    static constexpr const char* UpdatedCredentialsNotification = "UpdatedCredentials";
    static constexpr const char* InvalidSessionNotification = "InvalidSession";

    static Session& current();

    // The current session id; nothing before the first usable sign-in answer and after it was cleared.
    std::optional<std::string> sessionId() const;
    void setSessionId(std::optional<std::string> sessionId);
    int loginState() const;
    void setLoginState(int state);
    std::optional<std::string> mixpanelId() const;
    void setMixpanelId(std::optional<std::string> identity);
    // A usable sign-in answer: the session id and the login state together, and the analytics id when the
    // answer names one.
    void signedIn(std::string sessionId, int state, std::optional<std::string> mixpanelId);

    // {"userid", "name", "email", "accountid"} from the keychain item; nothing without a device user id.
    std::optional<base::Dictionary> credentials() const;
    // The account id, else the device user id.
    std::optional<std::string> userUuid() const;
    std::optional<std::string> username() const;

    // The owner (the login controller); nullptr removes it.
    void setOwner(Owner* owner);
    void requestLogin(LoginReason reason);
    void loginWithRegisteredId(const base::Data& accountId, const std::string& name,
                               const std::optional<std::string>& email);
    void setLoggedOut();
    // The keychain item loses its account fields, then a new sign-in.
    void loginAsUnregistered();
    // Onboarding done (the user default "HasOnboarded"), then "UpdatedCredentials".
    void setOnboarded(bool onboarded);
    void reportEventOnboarded();
    void disableAllLocalProviders();

    // Forgets the session id, the analytics id and the login state (the owner stays).
    void clear();

private:
    Session() = default;
    Owner* owner() const;

    struct Values {
        std::optional<std::string> sessionId;
        std::optional<std::string> mixpanelId;
        int loginState = NoAnswerYet;
        Owner* owner = nullptr;
    };
    base::Synchronized<Values> values_;
};

}  // namespace murvel
