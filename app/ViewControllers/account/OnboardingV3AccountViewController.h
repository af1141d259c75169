// The account page: create an account, log in to one (by e-mail or account id), or ask for a password reset
// link. One of three sections shows at a time. It is a page of the onboarding pager ("account"), and the only
// content of the log-in host, which opens it in log-in mode.
//
// It checks what was typed (hints point at the field), sends "upgradeaccount", "attachaccount",
// "detachaccount" and "resetpassword", and after a creation or log-in hands the account to the login
// controller and drives its host through OnboardingDelegate. A creation while an account is attached first
// detaches it, and goes on only when the detach succeeded. Passwords are sent as typed (base64 of their
// UTF-8 bytes) and are masked in every log line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/NotificationCenter.h"
#include "ui/PortraitBaseViewController.h"
#include "views/TextField.h"

namespace views {
class Button;
class ImageView;
class ScrollView;
class View;
}  // namespace views

namespace murvel {

class ColorView;
class HintBoxView;
class OnboardingDelegate;
class StringVelloRetriever;
class TogglingPasswordTextField;

class OnboardingV3AccountViewController : public PortraitBaseViewController, public views::TextFieldDelegate {
public:
    static constexpr const char* SceneName = "OnboardingV3AccountViewController";
    enum Mode { None = 0, CreateAccount = 1, Login = 2, ForgotPassword = 3 };

    OnboardingV3AccountViewController();
    ~OnboardingV3AccountViewController() override;

    std::string stageName() const { return "account"; }
    void viewBecameVisible();
    void restoreSavedView();
    void startInLoginMode();
    void logoutAndClearFields();
    void removeKeyboard();
    void switchOnboardingMode(int mode, bool animated);

    // The account id of an "upgradeaccount" or "attachaccount" answer ("deviceUuid" of a JSON object, whose
    // "mixpanelId" becomes the analytics id; else the text). Empty when the answer has no id of the
    // expected form.
    static std::string checkForTarvikV11AccountInfo(const std::string& answer);
    static bool isValidEmailAddress(const std::string& text);
    static bool isValidPassword(const std::string& text);
    bool isAttached() const;
    void showErrorMessage(const std::string& message);
    void showSuccessMessage(const std::string& message, std::function<void()> onClose);

    // Actions.
    void backButtonPressed();
    void viewWillAppear(bool animated) override;
    void showTerms();
    void toggleTermsButtonPressed();
    void createAccountSectionButtonPressed();
    void loginSectionButtonPressed();
    void forgotPasswordSectionButtonPressed();
    void createAccountButtonPressed();
    void loginButtonPressed();
    void forgotPasswordButtonPressed();

    void loadView() override;
    void viewDidLoad() override;
    bool textFieldShouldReturn(views::TextField& field) override;

    std::weak_ptr<OnboardingDelegate> delegate;

    // State.
    bool createAccountAfterDetach = false, preventPageMove = false, shouldStartInLoginMode = false,
         keyboardPresent = false, viewHasBecomeVisible = false, logViewStateToMixpanelOnVisible = false;
    int onboardingMode = None;
    std::string savedEmail;
    int sectionPriority(int mode) const;  // 750 for the shown section, 250 for the others
    double scrollViewBottomConstraint = 0;

    // The scene's parts.
    std::shared_ptr<views::Button> backButton;
    std::shared_ptr<views::ScrollView> scrollView;
    std::shared_ptr<ColorView> coloredPlate;
    std::shared_ptr<views::View> createAccountView, loginView, forgotPasswordView;
    std::shared_ptr<views::TextField> email, emailLogin, emailForgot;
    std::shared_ptr<TogglingPasswordTextField> password, passwordLogin;
    std::shared_ptr<views::ImageView> acceptTermsImage;
    std::shared_ptr<views::Button> termsButton, createButton, loginButton, forgotButton;
    const std::shared_ptr<HintBoxView>& registerHintBoxView() const { return registerHintBoxView_; }
    bool isRequestPending() const {
        return createRequest_.request || attachRequest_.request || detachRequest_.request ||
               resetRequest_.request;
    }

private:
    void storeStage();
    void showFieldHint(const std::string& text, const std::shared_ptr<views::View>& target,
                       double rightMargin, std::vector<std::string> buttons = {});
    void showWaitBox(const std::string& text, double blurRadius);
    void removeWaitBox(std::function<void()> then);
    void doCreateAccount();
    void doAttachAccount();
    void detachAccount();
    void forgotPassword(const std::string& address);
    void createAnswered(const void* request, std::optional<std::string> answer,
                        std::optional<std::string> refusal);
    void attachAnswered(const void* request, std::optional<std::string> answer,
                        std::optional<std::string> refusal);
    void detachAnswered(const void* request, std::optional<std::string> answer);
    void resetAccountDone(const void* request, bool success);
    using Slot = RequestSlot<StringVelloRetriever> OnboardingV3AccountViewController::*;
    // Sends `request`, kept in `slot`; its answer goes to the handler of `which` on the main queue.
    void send(std::shared_ptr<StringVelloRetriever> request, Slot slot, int which, bool refusalsHandled);
    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide();
    void layoutSections();

    std::shared_ptr<HintBoxView> registerHintBoxView_;
    RequestSlot<StringVelloRetriever> createRequest_, attachRequest_, detachRequest_, resetRequest_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
