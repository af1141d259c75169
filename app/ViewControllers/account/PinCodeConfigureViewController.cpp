/*
 * Sets a new PIN by having it typed twice and registering it with PinCodeInformationManager.
 * currentState_ is 0 for the first entry and 1 for the confirmation; a mismatch or a failed
 * registration shakes the dots and returns to state 0. Keys are ignored while busy_ is set or the
 * dots shake. After a success the screen dismisses itself and then tells the delegate.
 */
#include "ViewControllers/account/PinCodeConfigureViewController.h"

#include "base/SharedSelf.h"
#include "device/HapticFeedback.h"
#include "services/PinCodeInformationManager.h"
#include "views/Label.h"

namespace murvel {

void PinCodeConfigureViewController::viewDidLoad() {
    PinCodeBaseViewController::viewDidLoad();
    setTitleText("PIN lock");
    // Leaving without a PIN registers nothing and tells nobody.
    addCornerButton("Cancel", [this] { performSegue(CancelSegue, nullptr); });
    restartPinEntryFromState(0, FirstPrompt);
}

// closedWithoutPin runs only if no PIN was registered, and at most once, because the exchange
// empties it before the call.
void PinCodeConfigureViewController::viewDidDisappear(bool animated) {
    PinCodeBaseViewController::viewDidDisappear(animated);
    if (registered_) return;
    if (auto closed = std::exchange(closedWithoutPin, nullptr)) closed();
}

void PinCodeConfigureViewController::restartPinEntryFromState(int state, const std::string& prompt) {
    currentState_ = state;
    entry_.clear();
    setPinDigitProgress(0);
    setPrompt(prompt);
}

// A digit beyond the sixth is refused by add(), so entryComplete runs once per full entry.
void PinCodeConfigureViewController::digitButtonPressed(int tag) {
    if (busy_ || isShaking() || !entry_.add(tag % 10)) return;
    setPinDigitProgress(entry_.digits);
    if (entry_.complete()) entryComplete();
}

void PinCodeConfigureViewController::backButtonPressed() {
    if (busy_ || isShaking() || !entry_.removeLast()) return;
    setPinDigitProgress(entry_.digits);
}

void PinCodeConfigureViewController::entryComplete() {
    if (currentState_ == 0) {
        device::HapticFeedback::selectionChanged();
        // Must be saved before the restart, which clears entry_.
        firstPinCode_ = entry_.pinCode;
        restartPinEntryFromState(1, ConfirmPrompt);
        return;
    }
    auto weak = base::weakSelf(this);
    // Comparing numbers is enough, since both entries have exactly six digits: 001234 and 1234
    // can't meet here.
    if (entry_.pinCode != firstPinCode_) {
        shakeDots([weak] {
            if (auto self = weak.lock()) self->restartPinEntryFromState(0, MismatchPrompt);
        });
        return;
    }
    const int pinCode = entry_.pinCode;
    storePinCode(pinCode, [weak, pinCode](bool success) {
        auto self = weak.lock();
        if (!self) return;
        if (!success) {
            self->shakeDots([weak] {
                if (auto me = weak.lock()) me->restartPinEntryFromState(0, FailedPrompt);
            });
            return;
        }
        // Set before the dismissal so that viewDidDisappear doesn't report a close without a PIN.
        self->registered_ = true;
        auto listener = self->delegate;
        self->dismiss(true, [listener, pinCode] {
            if (auto target = listener.lock()) target->newPinCodeEntered(std::to_string(pinCode));
        });
    });
}

// busy_ stays set until the keypad has faded back in, longer than the wait indicator itself. The
// manager is held in a member until then, and busy_ is cleared before `completion` runs. If the
// controller is gone by the time the answer arrives, `completion` is not called.
void PinCodeConfigureViewController::storePinCode(int pinCode, std::function<void(bool success)> completion) {
    busy_ = true;
    showWaitAnimation(true, nullptr);
    pinCodeManager_ = PinCodeInformationManager::create();
    auto weak = base::weakSelf(this);
    pinCodeManager_->hashAndRegisterPinCode(pinCode,
                                            [weak, completion = std::move(completion)](bool success) {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                self->showWaitAnimation(false, [weak, completion, success] {
                                                    auto me = weak.lock();
                                                    if (!me) return;
                                                    me->pinCodeManager_.reset();
                                                    me->busy_ = false;
                                                    completion(success);
                                                });
                                            });
}

}  // namespace murvel
