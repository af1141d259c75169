// The set-PIN screen: the new PIN is typed twice; when both entries match it is registered with the backend
// (its digest, through PinCodeInformationManager) and the screen closes and tells its delegate. A mismatch
// starts over; a registration that failed starts over too, with a message, and changes nothing.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/account/PinCodeBaseViewController.h"

namespace murvel {

class PinCodeInformationManager;

class PinCodeConfigureViewControllerProtocol {
public:
    virtual ~PinCodeConfigureViewControllerProtocol() = default;
    // The new PIN as decimal text without leading zeros ("%d").
    virtual void newPinCodeEntered(const std::string& pinCode) = 0;
    virtual void newPinCodeCancelled() = 0;
};

class PinCodeConfigureViewController : public PinCodeBaseViewController {
public:
    static constexpr const char* SceneName = "PinCodeConfigureViewController";
    static constexpr const char* CancelSegue = "CancelPinCodeSegue";  // unwinds to the account screen
    static constexpr const char* FirstPrompt = "Create a new PIN";
    static constexpr const char* ConfirmPrompt = "Re-enter your new PIN";
    static constexpr const char* MismatchPrompt = "The PIN didn't match. Try again.";
    static constexpr const char* FailedPrompt = "The PIN could not be saved. Try again.";

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void digitButtonPressed(int tag) override;
    void backButtonPressed() override;

    void restartPinEntryFromState(int state, const std::string& prompt);
    void storePinCode(int pinCode, std::function<void(bool success)> completion);

    std::weak_ptr<PinCodeConfigureViewControllerProtocol> delegate;
    // Runs once when the screen goes away without having registered a PIN (its cancel button, a swipe).
    std::function<void()> closedWithoutPin;
    int currentState() const { return currentState_; }
    int currentPinCode() const { return entry_.pinCode; }
    int currentDigit() const { return entry_.digits; }
    const std::shared_ptr<PinCodeInformationManager>& pinCodeManager() const { return pinCodeManager_; }

private:
    void entryComplete();

    int currentState_ = 0;
    int firstPinCode_ = 0;
    PinEntry entry_;
    bool busy_ = false;
    bool registered_ = false;
    std::shared_ptr<PinCodeInformationManager> pinCodeManager_;
};

}  // namespace murvel
