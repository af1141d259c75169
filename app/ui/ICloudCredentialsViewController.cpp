/*
 * Shows a two-field sign-in dialog and passes the entered account to a completion. Presentation
 * stores the completion and prepares the fields that viewDidLoad created; connect checks them,
 * dismisses the dialog and then gives up the completion.
 */
#include "ui/ICloudCredentialsViewController.h"

#include "base/UserDefaults.h"
#include "views/Storyboard.h"
#include "views/TextField.h"

namespace murvel {

void ICloudCredentialsViewController::registerScene(const std::string& storyboard) {
    views::Storyboard::registerScene(storyboard, kSceneIdentifier,
                                     [] { return std::make_shared<ICloudCredentialsViewController>(); });
}

std::shared_ptr<ICloudCredentialsViewController> ICloudCredentialsViewController::presentCredentialsViewFrom(
    const std::shared_ptr<views::ViewController>& presenting, Completion completion) {
    auto dialog = presentScene<ICloudCredentialsViewController>(presenting, kSceneIdentifier);
    if (!dialog) return nullptr;
    dialog->completionBlock_ = std::move(completion);
    // The fields are used straight away, so viewDidLoad must have run by the time presentScene
    // returns.
    auto appleId = dialog->appleIdView();
    auto password = dialog->passwordView();
    appleId->setText(base::UserDefaults::standard().stringForKey(kFailedAppleIdKey).value_or(""));
    appleId->becomeFirstResponder();
    password->setText("");
    appleId->setBackgroundColor(kFilledFieldColor);
    password->setBackgroundColor(kFilledFieldColor);
    dialog->setFocusOnFirstField(true);
    return dialog;
}

void ICloudCredentialsViewController::viewDidLoad() {
    auto fields = buildBox(
        localized("iCloud account"),
        {{"Apple ID", false, views::KeyboardType::EmailAddress}, {"Application password", true}}, nullptr);
    // The indices follow the order of the descriptions passed to buildBox, so reordering those
    // means changing these too.
    appleIdView_ = fields[0];
    passwordView_ = fields[1];
    CredentialsMessageBoxViewController::viewDidLoad();
}

void ICloudCredentialsViewController::connect(views::Responder*) {
    auto appleId = appleIdView();
    auto password = passwordView();
    if (!appleId || !password) return;
    // An empty field ends the attempt here: the dialog stays open and the completion is kept for
    // the next press.
    if (!markEmptyFields({appleId, password})) return;
    appleId->resignFirstResponder();
    password->resignFirstResponder();
    dismiss(true);
    // Handed over once, even when Connect is pressed again while the dialog goes away.
    auto completion = std::move(completionBlock_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly to make a
    // second press find nothing.
    completionBlock_ = nullptr;
    if (completion) completion(appleId->text(), password->text());
}

}  // namespace murvel
