// Deleting the account: three message boxes pushed one after the other in a popup navigation stack, and the
// confirmation afterwards.
//   1. DeleteAccountStep1ViewController: what deletion means.
//   2. DeleteAccountStep2ViewController: the account's e-mail address, and the password (six characters or
//      more, or the box does not go on). The password is checked with the backend's log-in check before
//      step 3 opens: a wrong one is told here.
//   3. DeleteAccountStep3ViewController: the last confirmation; sends "deleteaccount" with the password. A
//      403 tells a wrong password, too many attempts or "Failed to delete your account" and goes back to
//      step 2; any other failure says so too and leaves the step usable again.
//   4. ConfirmDeletedAccountViewController: the account is gone; closing it logs out.
// The password lives only in step 2 (its field, and the text that passed the check) and step 3's `password`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "ui/ModalMessageBoxViewController.h"
#include "ui/PushMessageBoxViewController.h"
#include "views/TextField.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class HintBoxView;
class StringVelloRetriever;

// The look of the account's message boxes: the dimmed screen and a dark box of `height` with a title and a
// text; buttons go in a row at its bottom (button `index` of `count`).
std::shared_ptr<views::View> buildAccountMessageBox(MessageBoxViewController& controller, double width,
                                                    double height, const std::string& title,
                                                    const std::string& text);
std::shared_ptr<views::Button> addAccountBoxButton(const std::shared_ptr<views::View>& box, int index,
                                                   int count, const std::string& title, bool filled,
                                                   std::function<void()> action);

// What a refusal of the password ("authentication failed", "too many attempts", any other) tells the person.
inline constexpr const char* WrongPasswordMessage = "Wrong password. The account was not deleted.";
inline constexpr const char* TooManyAttemptsMessage =
    "Too many wrong passwords. Wait a few minutes and try again.";
std::string refusalMessage(const std::string& answer);

class AccountMessageBoxStep : public PushMessageBoxViewController {
protected:
    std::shared_ptr<views::View> buildBox(double height, const std::string& title, const std::string& text);
    std::shared_ptr<views::Button> addBoxButton(const std::shared_ptr<views::View>& box, int index, int count,
                                                const std::string& title, bool filled,
                                                std::function<void()> action);
};

class DeleteAccountStep1ViewController : public AccountMessageBoxStep {
public:
    static constexpr const char* SceneName = "DeleteAccountStep1ViewController";
    static constexpr const char* NavigationSceneName = "DeleteAccountNavigation";
    static constexpr const char* NextSegue = "DeleteAccountStep2Segue";
    DeleteAccountStep1ViewController();
    void viewDidLoad() override;
};

class DeleteAccountStep2ViewController : public AccountMessageBoxStep, public views::TextFieldDelegate {
public:
    static constexpr const char* SceneName = "DeleteAccountStep2ViewController";
    static constexpr const char* SubmitSegue = "submitSegue";
    DeleteAccountStep2ViewController();
    void viewDidLoad() override;
    bool textFieldShouldReturn(views::TextField& field) override;
    bool shouldPerformSegue(const std::string& identifier, views::Responder* sender) override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

    std::shared_ptr<views::Label> emailLabel;
    std::shared_ptr<views::TextField> passwordField;
    const std::shared_ptr<StringVelloRetriever>& checkRetriever() const { return checkRequest_.request; }

private:
    void checkPassword();
    void passwordChecked(std::optional<std::string> password, std::optional<std::string> refusal);
    std::optional<std::string> checkedPassword_;  // the text that passed the check, until step 3 takes it
    std::shared_ptr<HintBoxView> checkHintBoxView_;
    RequestSlot<StringVelloRetriever> checkRequest_;
};

class DeleteAccountStep3ViewController : public AccountMessageBoxStep {
public:
    static constexpr const char* SceneName = "DeleteAccountStep3ViewController";
    static constexpr const char* DeleteAccountSegue = "DeleteAccountSegue";  // unwinds to the account screen
    void viewDidLoad() override;

    void initiateDeleteAccount();
    void deleteSuceeded();
    void deleteFailed(const std::string& refusal);

    std::string password;
    const std::shared_ptr<HintBoxView>& registerHintBoxView() const { return registerHintBoxView_; }
    const std::shared_ptr<StringVelloRetriever>& deleteRetriever() const { return deleteRequest_.request; }
    std::shared_ptr<views::Button> deleteButton;

private:
    void answered(bool deleted, std::optional<std::string> refusal);
    std::shared_ptr<HintBoxView> registerHintBoxView_;
    RequestSlot<StringVelloRetriever> deleteRequest_;
};

class ConfirmDeletedAccountViewController : public ModalMessageBoxViewController {
public:
    void viewDidLoad() override;
    void pressedOkButton();
    std::function<void()> done;
};

}  // namespace murvel
