/*
 * Shows a box with the account's address and, on "Send link", sends the reset request and reports
 * its outcome. initiateResetPassword blocks the closing swipe and puts up a hint; answered takes
 * both back before it shows a message. The slot resetRequest_ holds the request and its
 * observation together while the answer is awaited. Success closes the dialog, failure leaves it
 * open for another try.
 */
#include "ViewControllers/account/RequestNewPasswordViewController.h"

#include "Vello/DataRetriever.h"
#include "ViewControllers/shared/AccountScreenPieces.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "ui/HintBoxView.h"
#include "views/Button.h"
#include "views/NavigationController.h"

namespace murvel {

// The same transition is used whichever action is asked for.
int RequestNewPasswordViewController::transitionTypeForAction(bool) {
    return 2;
}

std::optional<std::string> RequestNewPasswordViewController::getEMailAddress() {
    return account::accountEmail();
}

void RequestNewPasswordViewController::viewDidLoad() {
    AccountMessageBoxStep::viewDidLoad();
    auto email = getEMailAddress();
    auto box = buildBox(230, "Reset password",
                        email ? "We will send a link to choose a new password to " + *email + "."
                              : "This account has no e-mail address to send a link to.");
    addBoxButton(box, 0, 2, "Cancel", false, [this] { close(); });
    auto send = addBoxButton(box, 1, 2, "Send link", true, [this] { initiateResetPassword(); });
    // A missing address and an empty one both turn the button off.
    send->setEnabled(email.has_value() && !email->empty());
}

// Inside a navigation controller the whole controller has to go, not just this page of it.
void RequestNewPasswordViewController::close() {
    if (auto nav = navigationController())
        nav->dismiss(true);
    else
        dismiss(true);
}

void RequestNewPasswordViewController::initiateResetPassword() {
    auto email = getEMailAddress();
    auto request = email ? BackendCommands::resetPassword(*email) : nullptr;
    // Leaves before the swipe is blocked and the hint shown, so there is nothing to undo.
    if (!request) return;  // no address: nothing can be sent (the button is off)
    enableSwipeToClose(false);
    registerHintBoxView_ = HintBoxView::hintBoxView("Your password is being reset", {});
    registerHintBoxView_->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    registerHintBoxView_->showInView(view(), nullptr);
    // A request held before is no longer followed. A failure is reported by the request layer, and told.
    resetRequest_.request = request;
    resetRequest_.observation =
        deliverOnMain(request, base::strongSelf(this), &RequestNewPasswordViewController::resetRequest_,
                      &RequestNewPasswordViewController::answered);
    // Fetching comes last, when the observation is in place to receive the answer.
    request->fetch();
}

void RequestNewPasswordViewController::answered(const std::shared_ptr<StringVelloRetriever>& request) {
    // Only the exact text "true" is success; an empty or different response counts as failure. It
    // is read before the slot lets go of the request.
    const bool success = request->response() == "true";
    resetRequest_.reset();
    // Moved out, so the member is already empty while the hint fades, and the local pointer keeps
    // the box for its removal.
    auto hint = std::move(registerHintBoxView_);
    auto weak = base::weakSelf(this);
    auto tell = [weak, success] {
        auto me = weak.lock();
        if (!me) return;
        me->enableSwipeToClose(true);
        if (success) {
            me->showSuccessMessage("A link has been sent to your email address", [weak] {
                if (auto again = weak.lock()) again->close();
            });
        } else {
            me->showErrorMessage("Failed to reset your account", [] {});
        }
    };
    if (hint)
        hint->removeFromViewAnimated(true, tell);
    else
        tell();
}

}  // namespace murvel
