// The account screen: who is signed in, the PIN lock switch with its change-PIN and quick-lock buttons, demo
// mode on and off, log-out, the password reset dialog and account deletion. It is opened full width from the
// side menu.
//
// Turning the lock off and changing the PIN first ask for the current PIN. In demo mode every account,
// credential, PIN and deletion action is disabled: only leaving demo mode is offered. A log-out always ends
// visibly: with the log-in page, or with a message saying that it did not go through.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "base/Subscription.h"
#include "ui/PortraitBaseViewController.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class Label;
class Switch;
class View;
}  // namespace views

namespace murvel {

class MurvelActivityIndicator;
class PinCodeInformationManager;
class StringVelloRetriever;

class AccountV2ViewController : public PortraitBaseViewController,
                                public PinCodeConfigureViewControllerProtocol {
public:
    static constexpr const char* StoryboardName = "Account";
    static constexpr const char* SceneName = "AccountV2ViewController";
    static constexpr const char* MenuSegue =
        "AccountSegue";  // from the side menu (MenuViewController::AccountSegue)
    static constexpr const char* PinCodeConfigureSegue = "PinCodeConfigureSegue";
    static constexpr const char* DeleteAccountStartSegue = "DeleteAccountStartSegue";
    static constexpr const char* RequestNewPasswordSegue = "RequestNewPasswordSegue";
    static constexpr const char* ConfirmDeletedSceneName = "ConfirmDeletedAccountViewController";

    AccountV2ViewController();
    ~AccountV2ViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    // What is presented over the screen, by the screen or by the container that presents for it.
    std::shared_ptr<views::ViewController> presentedOverScreen() const;
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }

    // Actions.
    void pinCodeButtonPressed();
    void changePinCodeButtonPressed();
    void quickLockButtonPressed();
    void demoAccountToggleRequest();
    void logoutButtonPressed();
    void resetPasswordButtonPressed();
    void deleteAccountButtonPressed();

    // Unwind targets.
    void unwindToAccountViewDoLogout();
    void unwindToAccountViewDeletedAccount();

    // PinCodeConfigureViewControllerProtocol.
    void newPinCodeEntered(const std::string& pinCode) override;
    void newPinCodeCancelled() override;

    void populateUserDataSection();
    void updateDisplayedUserDataAnimated(std::function<void()> completion);
    void setupPinCodeExtraView(bool on);
    void setPinCodeStateAnimated(bool on);
    void animateToMainView();
    void promptForActivationOfDemoAccount();
    void promptForDeactivationOfDemoAccount();
    void detachAccount();
    void detachedAccount();
    // Enables what demo mode allows.
    void updateDemoSections();
    // Asks the backend whether a PIN is registered and shows the answer (nothing in demo mode).
    void refreshPinCodeState();
    static constexpr const char* DemoUnavailableMessage =
        "Demo mode is not available in this build: it names no demo account.";
    static constexpr const char* DemoFailedMessage =
        "Demo mode could not be started: the demo account did not answer. You are back in your own account.";

    bool pinCodeLockOn() const { return pinCodeLockOn_; }
    int openedPinCodeExtraViewConstraintPriority() const { return extraViewPriority_; }
    const std::shared_ptr<StringVelloRetriever>& detachRetriever() const { return detachRequest_.request; }

    // The scene's parts.
    std::shared_ptr<views::Label> nameView, emailView;
    std::shared_ptr<views::ImageView> avatarImageView, shieldImageView;
    std::shared_ptr<views::View> exitDemoSectionView, detachAccountView, activityIndicatorView,
        pinCodeExtraView;
    std::shared_ptr<views::Switch> pinCodeSwitch;
    std::shared_ptr<views::Button> changePinButton, quickLockButton, demoButton, logoutButton, exitDemoButton,
        resetPasswordButton, deleteAccountButton;

private:
    void askForCurrentPin(std::function<void()> verified);
    void detachAnswered(const std::shared_ptr<StringVelloRetriever>& request);
    void layoutSections();
    void tellDemo(const std::string& message);

    bool pinCodeLockOn_ = false;
    int extraViewPriority_ = 250;
    std::shared_ptr<views::View> contentView_, pinSectionView_, actionsView_;
    RequestSlot<StringVelloRetriever> detachRequest_;
    std::shared_ptr<PinCodeInformationManager> pinCodeManager_;
    base::ObserverToken credentialsObserver_;
};

}  // namespace murvel
