// The four account commands for a screen that acts as the delegate: create an account from this
// installation ("upgradeaccount"), attach an existing account ("attachaccount"), detach it ("detachaccount")
// and ask for a password reset ("resetpassword"). A successful create or attach becomes the login
// controller's stored account; the delegate hears each outcome exactly once, on the main queue.
//
// Answers and error handlers arrive on the request's callback queue; everything that reaches the login
// controller, the analytics, the provider switches or the delegate is moved to the main queue. The
// controller is reached weakly from its requests, and the delegate is held weakly.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "Vello/RequestFailure.h"
#include "base/Subscription.h"

namespace murvel {

class StringVelloRetriever;

class AccountControllerDelegate {
public:
    virtual ~AccountControllerDelegate() = default;
    virtual void accountControllerDetachedAccount(bool success) = 0;
    virtual void accountControllerAttachedAccount(bool success) = 0;
    virtual void accountControllerCreatedAccount(bool success) = 0;
};

class AccountController : public std::enable_shared_from_this<AccountController> {
public:
    // What an account change tells the rest of the application. Hooks left empty go to the analytics facade
    // (MurvelMixpanel trackAccount and loggedOut); the on-device providers are switched off through the login
    // controller ("ResetProviders") until the provider registry installs its own.
    struct Hooks {
        std::function<void(const std::string& action)> trackAccount;  // "created", "logged in", "logged out"
        std::function<void()> loggedOut;                              // the analytics identity reset
        std::function<void()> turnOffAllActiveProviders;
    };
    static void setHooks(Hooks hooks);

    static std::shared_ptr<AccountController> withDelegate(std::weak_ptr<AccountControllerDelegate> delegate);
    explicit AccountController(std::weak_ptr<AccountControllerDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    ~AccountController();

    // This vendor's identifier of the installation (not the device identity, which may be regenerated).
    static std::string deviceToken();
    // A 403 that answers an account creation (`creating`) or log-in: the account exists, the secret is bad,
    // the password is wrong. Told to the person, not reported.
    static bool refusalIsAnswer(bool creating, const RequestFailure& failure);

    void createAccountWithName(const std::string& name, const std::string& password);
    void attachAccountWithName(const std::string& name, const std::string& password);
    void detachCurrentAccount();
    void forgotPassword(const std::string& email);
    bool isAttached() const;

    // The account id of an account answer: "deviceUuid" of a JSON object (whose "mixpanelId" becomes the
    // login controller's analytics id, cleared when absent), else the text itself.
    static std::string checkForTarvikV11AccountInfo(const std::string& answer);

    bool isDetachPending() const;

private:
    enum class Command { Create, Attach, Detach, Reset };
    using Pending = RequestSlot<StringVelloRetriever>;

    Pending& slot(Command command);
    void start(Command command, std::shared_ptr<StringVelloRetriever> request);
    // Ends `request` if it is still the pending one of `command`; false when it was replaced or ended.
    bool finish(Command command, const std::shared_ptr<StringVelloRetriever>& request);
    void answered(Command command, const std::shared_ptr<StringVelloRetriever>& request);
    void accountAnswer(Command command, const std::optional<std::string>& answer);
    void tell(Command command, bool success);
    void onMain(std::function<void(AccountController&)> task);

    std::weak_ptr<AccountControllerDelegate> delegate_;
    mutable std::mutex lock_;
    Pending create_, attach_, detach_, reset_;
    std::string savedAccountName_;
    std::string savedEmail_;
};

}  // namespace murvel
