/*
 * Runs the account deletion dialogue from the first warning to the log-out notice. Step 1 leads to
 * step 2, whose segue is held back until the typed password has passed a check; the password is
 * then copied into step 3, which sends the deletion and sorts the answer into deleted, refused or
 * failed. Both requests follow one pattern: swipe-to-close goes off, a hint box covers the step,
 * the answer clears the request slot, and the next move waits until the hint box has gone. The
 * filled request slot is what stops a second request.
 */
#include "ViewControllers/account/AccountDeletion.h"

#include <algorithm>
#include <cmath>

#include "Vello/DataRetriever.h"
#include "Vello/Session.h"
#include "ViewControllers/shared/AccountScreenPieces.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "model/BackendCommands.h"
#include "services/AccountController.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/NavigationController.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// Step 2 also lays out its own labels and field from this width, so they stay aligned with the box
// that buildBox makes.
constexpr double StepWidth = 320;

// The height a step's text takes in its label (at most four lines).
double messageTextHeight(views::Label& label) {
    // The width comes from the label's bounds, so the label needs its frame and its line limit
    // before it is measured. A measured 35.2 becomes 36, and anything above 66 is cut to 66.
    const double width = label.bounds().width();
    return std::min(66.0, std::ceil(label.sizeThatFits({width, 66}).height));
}

}  // namespace

// --- The steps' look ---

std::shared_ptr<views::View> buildAccountMessageBox(MessageBoxViewController& controller, double width,
                                                    double height, const std::string& title,
                                                    const std::string& text) {
    auto root = controller.view();
    controller.dimBackground(0.55);
    // The box is centred in the root view: with a root 400 wide and a box 320 wide, it starts at x
    // = 40.
    auto box = wheel::box(
        {(root->bounds().width() - width) / 2, (root->bounds().height() - height) / 2, width, height}, 10);
    controller.placeMessageBox(box);
    auto titleLabel = account::label({20, 24, width - 40, 28}, title, 21, true, gfx::Color::white());
    titleLabel->setTextAlignment(gfx::TextAlignment::center);
    titleLabel->adjustsFontSizeToFitWidth = true;  // a long title shrinks rather than losing its end
    titleLabel->minimumScaleFactor = 0.7;
    box->addSubview(titleLabel);
    // The text takes the lines it needs from the top, so that what a step puts under it does not cover it.
    auto textLabel =
        account::label({20, 58, width - 40, 66}, text, 15, false, gfx::Color::white().withAlpha(0.75));
    textLabel->setTextAlignment(gfx::TextAlignment::center);
    textLabel->setNumberOfLines(4);
    // The label is first made 66 high and then cut to its measured height, which leaves the rest
    // of that space free for what a step adds. The line limit is set before measuring, so that the
    // height belongs to at most four lines.
    textLabel->setFrame({20, 58, width - 40, messageTextHeight(*textLabel)});
    box->addSubview(textLabel);
    return box;
}

std::shared_ptr<views::Button> addAccountBoxButton(const std::shared_ptr<views::View>& box, int index,
                                                   int count, const std::string& title, bool filled,
                                                   std::function<void()> action) {
    // The row keeps 20 at each side and 12 between buttons. In a box 320 wide, two buttons get
    // (320 - 40 - 12) / 2 = 134 each, at x = 20 and x = 166, while a single button gets 280. The
    // count must be at least 1, since it is the divisor, and the index runs from 0 to count - 1.
    const double gap = 12, width = (box->bounds().width() - 40 - gap * (count - 1)) / count;
    auto button =
        wheel::button({20 + index * (width + gap), box->bounds().height() - 64, width, 44}, title, filled);
    button->addTarget([action = std::move(action)](views::Control&) { action(); },
                      views::ControlEvent::TouchUpInside);
    box->addSubview(button);
    return button;
}

// The steps share one width and differ in height alone; the controller itself is passed on,
// because the shared builder dims its background and places the box in it.
std::shared_ptr<views::View> AccountMessageBoxStep::buildBox(double height, const std::string& title,
                                                             const std::string& text) {
    return buildAccountMessageBox(*this, StepWidth, height, title, text);
}

std::shared_ptr<views::Button> AccountMessageBoxStep::addBoxButton(const std::shared_ptr<views::View>& box,
                                                                   int index, int count,
                                                                   const std::string& title, bool filled,
                                                                   std::function<void()> action) {
    return addAccountBoxButton(box, index, count, title, filled, std::move(action));
}

// The backend's answer is matched by its exact text, so an empty or unknown answer gets the
// general message. Step 2 uses this for a refused check and step 3 for a refused deletion, which
// is why the wording must fit both.
std::string refusalMessage(const std::string& answer) {
    if (answer == "authentication failed") return WrongPasswordMessage;
    if (answer == "too many attempts") return TooManyAttemptsMessage;
    return "Failed to delete your account";
}

// --- Step 1 ---

DeleteAccountStep1ViewController::DeleteAccountStep1ViewController() {
    setAction("unwindToStep1ViewController:", [](views::Responder*) {});
}

void DeleteAccountStep1ViewController::viewDidLoad() {
    AccountMessageBoxStep::viewDidLoad();
    auto box =
        buildBox(230, "Delete account?",
                 "Deleting the account removes it and everything collected in it. This cannot be undone.");
    // Inside a navigation stack, Cancel has to close the stack as a whole; dismissing the step
    // itself is the fallback for when it is shown alone.
    addBoxButton(box, 0, 2, "Cancel", false,
                 [this] { navigationController() ? navigationController()->dismiss(true) : dismiss(true); });
    addBoxButton(box, 1, 2, "Continue", true, [this] { performSegue(NextSegue, nullptr); });
}

// --- Step 2 ---

DeleteAccountStep2ViewController::DeleteAccountStep2ViewController() {
    setAction("unwindToStep2ViewController:", [](views::Responder*) {});
}

// Builds the box and then places the address between the prompt and the password field. The field
// takes 128 to 172 and the buttons start at 280 - 64 = 216, so a change of the box height moves
// the buttons but not the field.
void DeleteAccountStep2ViewController::viewDidLoad() {
    AccountMessageBoxStep::viewDidLoad();
    const std::string prompt = "Type the password of the account";
    auto box = buildBox(280, "Confirm with your password", prompt);
    // The address goes under the prompt, however many lines the prompt takes.
    auto text = account::label({20, 58, StepWidth - 40, 66}, prompt, 15, false, gfx::Color::white());
    // This label is never added to the box. It repeats the prompt's width, font size and line
    // limit only to be measured, because buildBox returns the box and not its text label. If those
    // values change in buildAccountMessageBox, they must change here too. With a prompt 18 high,
    // the address starts at 58 + 18 + 4 = 80.
    text->setNumberOfLines(4);
    const double emailTop = 58 + messageTextHeight(*text) + 4;
    emailLabel = account::label({20, emailTop, StepWidth - 40, 22}, account::accountEmail().value_or(""), 16,
                                true, gfx::Color::white());
    emailLabel->setTextAlignment(gfx::TextAlignment::center);
    box->addSubview(emailLabel);
    passwordField = account::darkField({20, 128, StepWidth - 40, 44}, "Password");
    passwordField->placeholderColor = Theme::color(ColorRole::darkFieldPlaceholder);
    passwordField->setSecureTextEntry(true);
    passwordField->delegate = base::strongSelf(this);
    box->addSubview(passwordField);
    addBoxButton(box, 0, 2, "Back", false, [this] {
        if (auto nav = navigationController()) nav->popViewController(true);
    });
    // Continue asks for the segue straight away; shouldPerformSegue decides whether it goes
    // through or a check starts first.
    addBoxButton(box, 1, 2, "Continue", true, [this] { performSegue(SubmitSegue, nullptr); });
}

// The return key puts the keyboard away and does not submit; going on takes the Continue button.
bool DeleteAccountStep2ViewController::textFieldShouldReturn(views::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// Acts as the gate to step 3. A password that has already passed lets the segue through; any other
// starts a check and stops the segue, and passwordChecked performs it again once the answer is
// good.
bool DeleteAccountStep2ViewController::shouldPerformSegue(const std::string& identifier, views::Responder*) {
    if (identifier != SubmitSegue) return true;
    // Length is counted in UTF-16 units: five are turned down and put the cursor back in the
    // field, six go on to the check.
    if (base::utf16Length(passwordField->text()) <= 5) {
        passwordField->becomeFirstResponder();
        return false;
    }
    // The comparison is with the exact text that passed, so editing the field afterwards leads to
    // a new check. Before the first successful check the optional is empty and equals no text.
    if (checkedPassword_ == passwordField->text()) return true;
    checkPassword();
    return false;
}

void DeleteAccountStep2ViewController::checkPassword() {
    // The password is checked with the log-in check of the account this installation is attached to (it
    // changes nothing there), so that a wrong one is told here and not after the last confirmation.
    if (checkRequest_.request) return;
    // Without credentials or an account id in them there is no request, and the branch below goes
    // on without a check.
    auto credentials = Session::current().credentials();
    const base::String* accountId = credentials ? credentials->getString("accountid") : nullptr;
    auto request = accountId ? BackendCommands::attachAccount(*accountId, passwordField->text(),
                                                              AccountController::deviceToken())
                             : nullptr;
    if (!request) {
        // No account id to check against: the deletion itself checks the password.
        checkedPassword_ = passwordField->text();
        performSegue(SubmitSegue, nullptr);
        return;
    }
    passwordField->resignFirstResponder();
    // The step must not be swiped away while the check runs; passwordChecked allows it again.
    enableSwipeToClose(false);
    checkHintBoxView_ = HintBoxView::hintBoxView("Checking your password", {});
    checkHintBoxView_->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    checkHintBoxView_->allowTouchAnywhereToCancel(false);
    checkHintBoxView_->showInView(view(), nullptr);
    // A refusal (403) is told here; other failures are reported by the request layer, and told too.
    request->setErrorHandler([](const RequestFailure& failure) {
        return failure.status == 403 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    checkRequest_.request = request;
    // The password is copied when the request is made, so what gets recorded as checked is the
    // text that was sent. A 403 passes on the backend's answer, and any other failure passes an
    // empty text, which passwordChecked reads as "could not be checked".
    checkRequest_.observation = deliverOnMain(
        request, base::strongSelf(this), &DeleteAccountStep2ViewController::checkRequest_,
        [password = passwordField->text()](DeleteAccountStep2ViewController& self,
                                           const std::shared_ptr<StringVelloRetriever>& r) {
            if (r->response()) return self.passwordChecked(password, std::nullopt);
            auto failure = r->failure();
            self.passwordChecked(std::nullopt, failure && failure->status == 403 ? failure->text() : "");
        });
    // The fetch starts last, when the error handler, the slot and the observation are all in place
    // for the answer.
    request->fetch();
}

// Exactly one of the two arguments carries a value: the password when it passed, or the refusal
// when it did not.
void DeleteAccountStep2ViewController::passwordChecked(std::optional<std::string> password,
                                                       std::optional<std::string> refusal) {
    // The slot is emptied first, since checkPassword does nothing while it holds a request and the
    // person must be able to try again.
    checkRequest_.reset();
    auto hint = std::move(checkHintBoxView_);
    auto weak = base::weakSelf(this);
    // This runs after the hint box has gone, by which time the step may have been released; it
    // therefore holds the step weakly and copies both values.
    auto next = [weak, password, refusal] {
        auto me = weak.lock();
        if (!me) return;
        me->enableSwipeToClose(true);
        if (password) {
            me->checkedPassword_ = *password;
            me->performSegue(SubmitSegue, nullptr);
            return;
        }
        // An empty refusal, from a failure other than 403 or a 403 without text, gets the message
        // about the connection.
        me->showErrorMessage(refusal && !refusal->empty()
                                 ? refusalMessage(*refusal)
                                 : "The password could not be checked. Check the connection and try again.",
                             [weak] {
                                 if (auto again = weak.lock()) again->passwordField->becomeFirstResponder();
                             });
    };
    if (hint)
        hint->removeFromViewAnimated(true, next);
    else
        next();
}

void DeleteAccountStep2ViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    // The cast picks out step 3 as the destination, and its password is filled in here, before its
    // Delete button can send it.
    if (auto step3 = std::dynamic_pointer_cast<DeleteAccountStep3ViewController>(segue.destination()))
        step3->password = passwordField->text();
}

// --- Step 3 ---

void DeleteAccountStep3ViewController::viewDidLoad() {
    AccountMessageBoxStep::viewDidLoad();
    auto box = buildBox(230, "Delete the account now?",
                        "The account and everything in it will be deleted for good.");
    addBoxButton(box, 0, 2, "Back", false, [this] {
        // Back is ignored while a deletion is under way, so that the step is still there to
        // receive the answer.
        if (auto nav = navigationController(); nav && !deleteRequest_.request) nav->popViewController(true);
    });
    deleteButton = addBoxButton(box, 1, 2, "Delete", true, [this] { initiateDeleteAccount(); });
}

// Shows the hint box, sends the deletion and leaves the outcome to answered(). Swipe-to-close
// stays off until a failure message has been dealt with.
void DeleteAccountStep3ViewController::initiateDeleteAccount() {
    if (deleteRequest_.request) return;
    enableSwipeToClose(false);
    registerHintBoxView_ = HintBoxView::hintBoxView("Your account is being deleted", {});
    registerHintBoxView_->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    registerHintBoxView_->allowTouchAnywhereToCancel(false);
    registerHintBoxView_->showInView(view(), nullptr);
    auto request = BackendCommands::deleteAccount(password);
    auto weak = base::weakSelf(this);
    if (!request) {
        // With no request to send, the failure still arrives through the main queue after this
        // method has returned, as a plain failure without a refusal.
        base::DispatchQueue::main()->async([weak] {
            if (auto me = weak.lock()) me->answered(false, std::nullopt);
        });
        return;
    }
    // A refusal (403) is told here; other failures are reported by the request layer, and the step must not
    // keep waiting.
    request->setErrorHandler([](const RequestFailure& failure) {
        return failure.status == 403 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    deleteRequest_.request = request;
    deleteRequest_.observation = deliverOnMain(
        request, weak, &DeleteAccountStep3ViewController::deleteRequest_,
        [](DeleteAccountStep3ViewController& self, const std::shared_ptr<StringVelloRetriever>& r) {
            if (r->response()) return self.answered(true, std::nullopt);
            auto failure = r->failure();
            // Only a 403 carries its text on as a refusal. For example, a 500 or a missing failure
            // record becomes answered(false, nullopt), which keeps the step open.
            if (!failure || failure->status != 403) return self.answered(false, std::nullopt);
            std::string text = failure->text();
            base::Log::info("Delete account failed: %ld - %s", failure->status, text.c_str());
            self.answered(false, text);
        });
    request->fetch();
}

// Sorts the answer three ways: deleted goes on to the unwind segue, a refusal goes back to step 2,
// and neither shows a message and stays here. The slot is emptied first, which makes Back and
// Delete work again.
void DeleteAccountStep3ViewController::answered(bool deleted, std::optional<std::string> refusal) {
    deleteRequest_.reset();
    if (deleted) {
        deleteSuceeded();
        return;
    }
    if (refusal) {
        deleteFailed(*refusal);
        return;
    }
    // Not refused but not deleted either: the step stays, usable again.
    auto hint = registerHintBoxView_;
    registerHintBoxView_.reset();
    auto weak = base::weakSelf(this);
    auto show = [weak] {
        if (auto me = weak.lock())
            me->showErrorMessage("Failed to delete your account", [weak] {
                if (auto again = weak.lock()) again->enableSwipeToClose(true);
            });
    };
    if (hint)
        hint->removeFromViewAnimated(true, show);
    else
        show();
}

// Leaves through the unwind segue once the hint box has gone. Swipe-to-close is not turned on
// again, because the whole stack is being left.
void DeleteAccountStep3ViewController::deleteSuceeded() {
    auto weak = base::weakSelf(this);
    auto hint = std::move(registerHintBoxView_);
    auto go = [weak] {
        if (auto me = weak.lock()) me->performSegue(DeleteAccountSegue, nullptr);
    };
    if (hint)
        hint->removeFromViewAnimated(true, go);
    else
        go();
}

// Tells the refusal and then returns to step 2, where the password can be corrected. Step 2 still
// remembers the text that passed its check, so an unchanged password goes straight to step 3
// again.
void DeleteAccountStep3ViewController::deleteFailed(const std::string& refusal) {
    auto weak = base::weakSelf(this);
    auto hint = std::move(registerHintBoxView_);
    // The refusal is copied into the closure, because the reference may no longer be valid when
    // the hint box's animation ends.
    auto show = [weak, refusal] {
        auto me = weak.lock();
        if (!me) return;
        me->showErrorMessage(refusalMessage(refusal), [weak] {
            auto again = weak.lock();
            if (!again) return;
            again->enableSwipeToClose(true);
            if (auto nav = again->navigationController()) nav->popViewController(true);
        });
    };
    if (hint)
        hint->removeFromViewAnimated(true, show);
    else
        show();
}

// --- Confirmation ---

void ConfirmDeletedAccountViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto box = buildAccountMessageBox(*this, StepWidth, 210, "Account deleted",
                                      "Your account and everything in it are gone. You will be logged out.");
    addAccountBoxButton(box, 0, 1, "OK", true, [this] { pressedOkButton(); });
}

void ConfirmDeletedAccountViewController::pressedOkButton() {
    // The callback is copied out so that the dismissal's completion does not need this controller
    // to be alive. An empty callback is allowed and skipped.
    auto after = done;
    dismiss(true, [after] {
        if (after) after();
    });
}

}  // namespace murvel
