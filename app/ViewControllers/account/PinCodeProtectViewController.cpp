/*
 * Collects PIN digits, has the backend check a complete entry, and then closes, asks again or
 * opens the no-attempts screen. The mode is read in viewDidLoad, so setVerification has to be
 * called before the view loads. A complete entry goes from digitButtonPressed to verifyPinCode,
 * and the result comes back to pinCodeEntrySucceeded or pinCodeEntryFailed; verifying_ refuses
 * keys in between. The backend callbacks hold the screen weakly, so an answer that arrives after
 * it has gone is dropped. Logging out is asynchronous too and ends in
 * accountControllerDetachedAccount.
 */
#include "ViewControllers/account/PinCodeProtectViewController.h"

#include "base/Log.h"
#include "base/SharedSelf.h"
#include "device/HapticFeedback.h"
#include "services/PinCodeInformationManager.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "views/Label.h"

namespace murvel {

namespace {

// Held weakly, so that remembering the lock does not keep a closed screen alive. viewDidLoad fills
// it, for a lock only and not for a check.
std::weak_ptr<PinCodeProtectViewController>& currentLock() {
    static std::weak_ptr<PinCodeProtectViewController> lock;
    return lock;
}

}  // namespace

PinCodeProtectViewController::PinCodeProtectViewController() {
    setAction("unwindToPinCodeView_Entry:", [this](views::Responder*) { unwindToPinCodeViewEntry(); });
    setAction("unwindToPinCodeView_Logout:", [this](views::Responder*) { unwindToPinCodeViewLogout(); });
}

// Being alive is not enough: a lock that something still holds but nobody presents gives null.
std::shared_ptr<PinCodeProtectViewController> PinCodeProtectViewController::showingLock() {
    auto lock = currentLock().lock();
    return lock && !lock->isVerification() && lock->presentingViewController() ? lock : nullptr;
}

void PinCodeProtectViewController::awakeFromNib() {
    PinCodeBaseViewController::awakeFromNib();
    // Full screen, without the popup's transition.
    setModalPresentationStyle(views::ModalPresentationStyle::FullScreen);
    setTransitioningDelegate(nullptr);
}

// An empty `verified` leaves the screen a lock, because isVerification looks at that callback
// alone.
void PinCodeProtectViewController::setVerification(std::function<void()> verified,
                                                   std::function<void()> cancelled) {
    verified_ = std::move(verified);
    cancelled_ = std::move(cancelled);
}

void PinCodeProtectViewController::viewDidLoad() {
    PinCodeBaseViewController::viewDidLoad();
    tooManyAttemptsDisplayed_ = false;
    // Counting goes on from the manager's figure, so opening the screen again does not by itself
    // give five new attempts.
    attempts_ = PinCodeInformationManager::getPinCodeRetryCount();
    entry_.clear();
    setPinDigitProgress(0);
    setPrompt("");
    pinCodeManager_ = PinCodeInformationManager::create();
    accountController_ = AccountController::withDelegate(base::weakSelf(this));
    if (isVerification()) {
        setTitleText("Enter your current PIN");
        addCornerButton("Cancel", [this] {
            // Copied out of the member, so that the callback can still run if the screen is
            // destroyed by the time it has closed.
            auto cancelled = cancelled_;
            dismiss(true, [cancelled] {
                if (cancelled) cancelled();
            });
        });
    } else {
        setTitleText("Enter your PIN");
        currentLock() = base::strongSelf(this);
    }
}

void PinCodeProtectViewController::viewDidAppear(bool animated) {
    PinCodeBaseViewController::viewDidAppear(animated);
    // Covers a screen that opens with the attempts used up. The flag, reset in viewDidLoad, keeps
    // a later appearance from opening the box a second time by this path.
    if (attempts_ >= MaximumAttempts && !tooManyAttemptsDisplayed_) {
        tooManyAttemptsDisplayed_ = true;
        performSegue(NoMoreAttemptsSegue, nullptr);
    }
}

void PinCodeProtectViewController::digitButtonPressed(int tag) {
    // The order matters: while a check or the shaking runs, add is not reached and the entry stays
    // as it was. The digit is the tag's last decimal place, so tag 7 enters 7 and tag 10 enters 0.
    if (verifying_ || isShaking() || !entry_.add(tag % 10)) return;
    setPinDigitProgress(entry_.digits);
    if (!entry_.complete()) return;
    auto weak = base::weakSelf(this);
    verifyPinCode(entry_.pinCode, [weak](bool correct) {
        auto me = weak.lock();
        if (!me) return;
        if (correct)
            me->pinCodeEntrySucceeded();
        else
            me->pinCodeEntryFailed();
    });
}

void PinCodeProtectViewController::backButtonPressed() {
    if (verifying_ || isShaking() || !entry_.removeLast()) return;
    setPinDigitProgress(entry_.digits);
}

// The completion gets true only if the challenge arrived, the response was delivered and the PIN
// was right; a failed request therefore counts as a wrong entry. If the screen goes away first,
// the completion is not called at all.
void PinCodeProtectViewController::verifyPinCode(int pinCode, std::function<void(bool correct)> completion) {
    verifying_ = true;
    showWaitAnimation(true, nullptr);
    auto weak = base::weakSelf(this);
    auto finish = [weak, completion](bool correct) {
        auto me = weak.lock();
        if (!me) return;
        me->showWaitAnimation(false, [weak, completion, correct] {
            auto again = weak.lock();
            if (!again) return;
            // Cleared after the wait animation has ended and before the completion runs, so keys
            // are refused during the whole check but work again once the outcome is handled.
            again->verifying_ = false;
            completion(correct);
        });
    };
    pinCodeManager_->sendChallengeWithCompletion(
        [weak, pinCode, finish](bool success, const std::optional<base::Data>& challenge) {
            auto me = weak.lock();
            if (!me) return;
            if (!success || !challenge) {
                base::Log::info("Failed to retrieve blob!");
                finish(false);
                return;
            }
            auto answer = PinCodeInformationManager::answerForChallenge(*challenge, pinCode);
            me->pinCodeManager_->sendResponse(answer,
                                              [finish](bool ok, bool correct) { finish(ok && correct); });
        });
}

void PinCodeProtectViewController::pinCodeEntrySucceeded() {
    device::HapticFeedback::notificationOccurred(device::HapticFeedback::Notification::Success);
    auto verified = verified_;
    dismiss(true, [verified] {
        if (verified) verified();
    });
}

void PinCodeProtectViewController::pinCodeEntryFailed() {
    device::HapticFeedback::notificationOccurred(device::HapticFeedback::Notification::Error);
    auto weak = base::weakSelf(this);
    shakeDots([weak] {
        auto me = weak.lock();
        if (!me) return;
        std::int64_t n = me->attempts_;
        me->attempts_ = n + 1;
        // `n` is the count before this failure. Starting from 0, the fourth wrong entry has n = 3
        // and asks again; the fifth has n = 4 and opens the box. Later failures have a larger n
        // and open it each time. The digits stay in place on this path until
        // unwindToPinCodeViewEntry clears them.
        if (n > MaximumAttempts - 2) {
            me->performSegue(NoMoreAttemptsSegue, nullptr);
            return;
        }
        me->entry_.clear();
        me->setPinDigitProgress(0);
        views::View::animate(0.3, [me] {
            me->pinPromptLabel->setText("Try again");
            me->view()->layoutIfNeeded();
        });
    });
}

// Back from the no-attempts box: a fresh entry, so that the next six digits are checked again.
void PinCodeProtectViewController::unwindToPinCodeViewEntry() {
    entry_.clear();
    setPinDigitProgress(0);
    setPrompt("Try again");
}

// Only starts the logout; the lock stays up until the account controller reports success.
void PinCodeProtectViewController::unwindToPinCodeViewLogout() {
    accountController_->detachCurrentAccount();
}

void PinCodeProtectViewController::accountControllerDetachedAccount(bool success) {
    if (!success) {
        auto alert = AlertController::alertControllerWithTitle(
            "Log out", "Logging out did not succeed. Check the connection and try again.", 0);
        alert->addAction(AlertAction::actionWithTitle("OK", AlertAction::Cancel));
        alert->present();
        return;
    }
    // The lock's presenter closes it (the no-attempts box may still be leaving the lock).
    auto presenter = presentingViewController();
    // Captures nothing of the lock, which may be gone by then. The login status is checked only
    // after the dismissal, when the lock no longer covers the root container.
    auto after = [] {
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->checkLoginStatus();
    };
    if (presenter)
        presenter->dismiss(true, after);
    else
        dismiss(true, after);
}

}  // namespace murvel
