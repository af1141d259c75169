// The PIN lock screen. As the lock (presented by the root container when the lock is due) it covers the
// whole application until the right PIN is typed; the backend checks each entry by challenge and answer.
// After the fifth wrong entry it opens the no-attempts-left screen, which leads back to the entry or logs
// out. As a check (presented by the account screen before the lock is turned off or the PIN changed) it
// also offers Cancel, and tells its owner the outcome once it has closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ViewControllers/account/PinCodeBaseViewController.h"
#include "services/AccountController.h"

namespace murvel {

class PinCodeInformationManager;

class PinCodeProtectViewController : public PinCodeBaseViewController, public AccountControllerDelegate {
public:
    static constexpr const char* SceneName = "PinCodeProtectViewController";
    static constexpr const char* NoMoreAttemptsSegue = "NoMoreAttemptsSegue";
    static constexpr std::int64_t MaximumAttempts = 5;

    PinCodeProtectViewController();

    // The lock screen now on screen, if any.
    static std::shared_ptr<PinCodeProtectViewController> showingLock();

    // Turns the screen into a check of the current PIN: `verified` runs after it closed on a right PIN,
    // `cancelled` after Cancel.
    void setVerification(std::function<void()> verified, std::function<void()> cancelled);
    bool isVerification() const { return static_cast<bool>(verified_); }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void digitButtonPressed(int tag) override;
    void backButtonPressed() override;

    void verifyPinCode(int pinCode, std::function<void(bool correct)> completion);
    void pinCodeEntrySucceeded();
    void pinCodeEntryFailed();
    void unwindToPinCodeViewEntry();
    void unwindToPinCodeViewLogout();

    // AccountControllerDelegate.
    void accountControllerDetachedAccount(bool success) override;
    void accountControllerAttachedAccount(bool) override {}
    void accountControllerCreatedAccount(bool) override {}

    bool tooManyAttemptsDisplayed() const { return tooManyAttemptsDisplayed_; }
    std::int64_t attempts() const { return attempts_; }
    int currentPinCode() const { return entry_.pinCode; }
    int currentDigit() const { return entry_.digits; }

private:
    bool tooManyAttemptsDisplayed_ = false;
    PinEntry entry_;
    std::shared_ptr<PinCodeInformationManager> pinCodeManager_;
    std::shared_ptr<AccountController> accountController_;
    std::int64_t attempts_ = 0;
    bool verifying_ = false;
    std::function<void()> verified_, cancelled_;
};

}  // namespace murvel
