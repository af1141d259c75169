// The account screens: the account screen (lock off, lock on, demo mode), the PIN screens, the deletion steps
// and their confirmation, the password reset dialog, and the account page in its three sections inside the
// log-in host.

#include <string>

#include "LookBook.h"
#include "ViewControllers/account/AccountDeletion.h"
#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/LoginOrCreateAccountViewController.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/account/RequestNewPasswordViewController.h"
#include "ViewControllers/account/TogglingPasswordTextField.h"
#include "device/Keychain.h"
#include "shell/DemoController.h"
#include "ui/AlertController.h"
#include "views/Label.h"
#include "views/NavigationController.h"
#include "views/Storyboard.h"

namespace page_Account {

using namespace murvel;

// The signed-in account that the screens read their address from, while a page is built: a keychain item
// kept as a file in a folder of the page's own, never in the person's keyring or data folder.
class SampleAccount {
public:
    // Members are built before the constructor body runs, so folder_ already exists when the item
    // is added, although it is declared further down. The address goes into the Comment attribute;
    // Account holds a device name, not the address.
    SampleAccount() {
        device::Keychain::shared().add(
            {{device::Keychain::Class, device::Keychain::ClassInternetPassword},
             {device::Keychain::Account, "lookbook-device"},
             {device::Keychain::Comment, "anna@example.com"},
             {device::Keychain::Accessible, device::Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}});
    }

private:
    // Held as a member so that the folder lasts exactly as long as the sample account. A page must
    // keep the SampleAccount in a named local until its screens are built; a temporary would be
    // gone by the next statement.
    lookbook::AppFolder folder_{"account"};
};

// Makes the account screen the window's root and returns it in a settled state. The scene registry
// stays filled on return, because callers may still instantiate further scenes from the same
// storyboard; each page clears it as its last step. The storyboard's initial scene has to be an
// AccountV2ViewController, since the result of the cast is used without a test.
std::shared_ptr<AccountV2ViewController> accountScreen(lookbook::Stage& stage, bool lockOn) {
    // Starts from an empty registry, so scenes registered for a page built earlier cannot mix with
    // these.
    views::Storyboard::clearRegistry();
    registerAccountScenes();
    auto screen = std::dynamic_pointer_cast<AccountV2ViewController>(
        views::Storyboard(AccountV2ViewController::StoryboardName).instantiateInitial());
    stage.window->setRootViewController(screen);
    // Work queued by installing the screen runs first, so the texts set below come after it and
    // are what the page shows.
    stage.runUntilIdle();
    screen->nameView->setText("anna@example.com");
    screen->emailView->setText("anna@example.com");
    // The change of state is animated, so it is started before the layout and the advance below,
    // which give it time to finish.
    if (lockOn) screen->setPinCodeStateAnimated(true);
    stage.window->layoutIfNeeded();
    stage.advance(1);
    return screen;
}

// Shows another scene of the account storyboard over the account screen. It relies on
// accountScreen having left the registry filled, and the screen beneath has the lock on whichever
// scene is asked for. The result has the base type, so callers cast it to reach the methods of a
// PIN screen or a navigation controller. Presenting is not animated; the advance lets the new
// screen settle.
std::shared_ptr<views::ViewController> presentFromAccount(lookbook::Stage& stage, const char* scene) {
    auto screen = accountScreen(stage, true);
    auto controller = views::Storyboard(AccountV2ViewController::StoryboardName).instantiate(scene);
    screen->present(controller, false);
    stage.advance(1);
    return controller;
}

// Enters digits through the same method for every PIN screen, one call per tag in the order given,
// so the screen goes through its own handling of each press instead of having its state set from
// outside.
void typeDigits(PinCodeBaseViewController& pin, std::initializer_list<int> tags) {
    for (int tag : tags) pin.digitButtonPressed(tag);
}

lookbook::Page account("account", "The account screen with the PIN lock off", [](lookbook::Stage& stage) {
    accountScreen(stage, false);
    // Clearing has to wait until the last scene is instantiated; here accountScreen has done all
    // of that. The window keeps the screen as its root, so the returned pointer can be dropped.
    views::Storyboard::clearRegistry();
});

lookbook::Page accountLock("account-pin-on",
                           "The account screen with the PIN lock on: change PIN and lock now",
                           [](lookbook::Stage& stage) {
                               accountScreen(stage, true);
                               views::Storyboard::clearRegistry();
                           });

lookbook::Page accountDemo("account-demo",
                           "The account screen in demo mode: only leaving demo mode is offered",
                           [](lookbook::Stage& stage) {
                               // Demo mode is state shared by the whole program. It is switched on
                               // before the screen is built, so the screen meets it from its first
                               // load.
                               DemoController::getSingletonInstance().setDemoMode(true);
                               auto screen = accountScreen(stage, false);
                               screen->updateDemoSections();
                               stage.advance(0.5);
                               // Switched off only after the advance, so work done in that time
                               // still sees demo mode, and pages built later start without it.
                               DemoController::getSingletonInstance().setDemoMode(false);
                               views::Storyboard::clearRegistry();
                           });

lookbook::Page pinSet("pin-set", "The set-PIN screen: the first entry, three digits typed",
                      [](lookbook::Stage& stage) {
                          auto pin = std::dynamic_pointer_cast<PinCodeConfigureViewController>(
                              presentFromAccount(stage, PinCodeConfigureViewController::SceneName));
                          // Three taps leave the first entry unfinished, which keeps the screen at
                          // its first question with some places filled.
                          typeDigits(*pin, {1, 2, 3});
                          stage.advance(0.5);
                          views::Storyboard::clearRegistry();
                      });

lookbook::Page pinConfirm("pin-set-confirm", "The set-PIN screen asking for the new PIN again",
                          [](lookbook::Stage& stage) {
                              auto pin = std::dynamic_pointer_cast<PinCodeConfigureViewController>(
                                  presentFromAccount(stage, PinCodeConfigureViewController::SceneName));
                              // The taps run past the end of the first entry, so the screen has
                              // moved on to asking again and the last tap already counts towards
                              // the repeated PIN.
                              typeDigits(*pin, {1, 2, 3, 4, 5, 6, 1});
                              stage.advance(0.5);
                              views::Storyboard::clearRegistry();
                          });

lookbook::Page pinLock("pin-lock", "The PIN lock after a wrong entry", [](lookbook::Stage& stage) {
    auto lock = std::dynamic_pointer_cast<PinCodeProtectViewController>(
        presentFromAccount(stage, PinCodeProtectViewController::SceneName));
    // The failure is reported to the screen directly, so the page needs neither a stored PIN nor a
    // wrong one typed in.
    lock->pinCodeEntryFailed();
    stage.advance(1);
    views::Storyboard::clearRegistry();
});

lookbook::Page pinCheck("pin-check", "The PIN asked before the lock is turned off or the PIN changed",
                        [](lookbook::Stage& stage) {
                            // Built by hand instead of through presentFromAccount, because that
                            // function presents at once and the check has to be set up before it
                            // is shown.
                            auto screen = accountScreen(stage, true);
                            auto check = std::dynamic_pointer_cast<PinCodeProtectViewController>(
                                views::Storyboard(AccountV2ViewController::StoryboardName)
                                    .instantiate(PinCodeProtectViewController::SceneName));
                            // Both callbacks are empty: the page stops after two digits and has
                            // nothing to do with an outcome. Set before present, so the screen
                            // appears as a check from the start.
                            check->setVerification([] {}, [] {});
                            screen->present(check, false);
                            stage.advance(0.5);
                            typeDigits(*check, {4, 2});
                            stage.advance(0.5);
                            views::Storyboard::clearRegistry();
                        });

lookbook::Page pinNoAttempts("pin-no-attempts", "No attempts left: back to the entry or log out",
                             [](lookbook::Stage& stage) {
                                 auto lock = std::dynamic_pointer_cast<PinCodeProtectViewController>(
                                     presentFromAccount(stage, PinCodeProtectViewController::SceneName));
                                 typeDigits(*lock, {1, 2, 3, 4, 5});
                                 // The segue is performed directly, so the attempts need not be
                                 // used up one by one. The five digits typed before it stay as an
                                 // unfinished entry underneath.
                                 lock->performSegue(PinCodeProtectViewController::NoMoreAttemptsSegue,
                                                    nullptr);
                                 stage.advance(1);
                                 views::Storyboard::clearRegistry();
                             });

// Presents the deletion steps inside their navigation controller and returns that controller, so a
// page can move on from whichever step is on top. The result is null if the scene is of another
// type.
std::shared_ptr<views::NavigationController> deletion(lookbook::Stage& stage) {
    auto stack = std::dynamic_pointer_cast<views::NavigationController>(
        presentFromAccount(stage, DeleteAccountStep1ViewController::NavigationSceneName));
    return stack;
}

lookbook::Page deleteStep1("account-delete-1", "Deleting the account, step 1", [](lookbook::Stage& stage) {
    deletion(stage);
    views::Storyboard::clearRegistry();
});

lookbook::Page deleteStep2("account-delete-2", "Deleting the account, step 2: the password",
                           [](lookbook::Stage& stage) {
                               auto stack = deletion(stage);
                               // Step 1 is on top of the stack at this point, so its own segue is
                               // what leads on to the next step.
                               stack->topViewController()->performSegue(
                                   DeleteAccountStep1ViewController::NextSegue, nullptr);
                               stage.advance(1);
                               // The top controller is looked up again after the advance, since
                               // the segue changes it. If it is not step 2, the fields are left
                               // alone and the page shows what is there.
                               if (auto step2 = std::dynamic_pointer_cast<DeleteAccountStep2ViewController>(
                                       stack->topViewController())) {
                                   step2->emailLabel->setText("anna@example.com");
                                   step2->passwordField->setText("secret1");
                               }
                               stage.advance(0.2);
                               views::Storyboard::clearRegistry();
                           });

lookbook::Page deleteStep3("account-delete-3", "Deleting the account, step 3: waiting for the backend",
                           [](lookbook::Stage& stage) {
                               auto stack = deletion(stage);
                               stack->topViewController()->performSegue(
                                   DeleteAccountStep1ViewController::NextSegue, nullptr);
                               stage.advance(1);
                               // Step 3 is created and pushed by hand, which passes over step 2's
                               // handling of the password.
                               auto step3 = std::make_shared<DeleteAccountStep3ViewController>();
                               stack->pushViewController(step3, false);
                               stage.advance(0.5);
                               // Nothing hands the password over when the step is made by hand, so
                               // it is set here, before the deletion is started.
                               step3->password = "secret1";
                               step3->initiateDeleteAccount();
                               stage.advance(0.5);
                               views::Storyboard::clearRegistry();
                           });

lookbook::Page deleted("account-deleted", "The account was deleted: closing logs out",
                       [](lookbook::Stage& stage) {
                           presentFromAccount(stage, AccountV2ViewController::ConfirmDeletedSceneName);
                           views::Storyboard::clearRegistry();
                       });

lookbook::Page reset("account-reset-password", "The password reset dialog of the account screen",
                     [](lookbook::Stage& stage) {
                         // Has to come before the dialog is presented, so the address can be read
                         // while the dialog loads. It lives until the end of the builder, past the
                         // last step of the page.
                         SampleAccount signedIn;
                         presentFromAccount(stage, RequestNewPasswordViewController::NavigationSceneName);
                         views::Storyboard::clearRegistry();
                     });

// Unlike accountScreen, this leaves the window's root in place and presents the log-in host over
// it. The host stays alive by being presented, so returning just the account page inside it is
// enough. That page is asked for after the advance, once the host has had time to load.
std::shared_ptr<OnboardingV3AccountViewController> loginHost(lookbook::Stage& stage) {
    views::Storyboard::clearRegistry();
    registerAccountScenes();
    auto host = std::dynamic_pointer_cast<LoginOrCreateAccountViewController>(
        views::Storyboard(LoginOrCreateAccountViewController::StoryboardName)
            .instantiate(LoginOrCreateAccountViewController::SceneName));
    stage.root->present(host, false);
    stage.advance(1);
    return host->accountViewController();
}

lookbook::Page pageLogin("account-page-login", "The log-in host: the account page in log-in mode",
                         [](lookbook::Stage& stage) {
                             auto page = loginHost(stage);
                             // No section button is pressed before this: log-in is the section the
                             // host opens with.
                             page->emailLogin->setText("anna@example.com");
                             page->passwordLogin->setText("secret1");
                             stage.advance(0.2);
                             views::Storyboard::clearRegistry();
                         });

lookbook::Page pageCreate("account-page-create", "The account page: creating an account, the terms accepted",
                          [](lookbook::Stage& stage) {
                              auto page = loginHost(stage);
                              // The section is changed first, so the fields filled below belong to
                              // the form on show.
                              page->createAccountSectionButtonPressed();
                              page->email->setText("anna@example.com");
                              page->password->setText("secret1");
                              // This call and the one for the terms flip a state instead of
                              // setting it. Each is made once on a fresh page; a second call would
                              // turn it back.
                              page->password->toggleShowHidePassword();
                              page->toggleTermsButtonPressed();
                              // Typed and put away: the whole form shows, the link to the terms too.
                              page->removeKeyboard();
                              stage.advance(1);
                              views::Storyboard::clearRegistry();
                          });

lookbook::Page pageHint("account-page-hint", "The account page pointing at a password that is too short",
                        [](lookbook::Stage& stage) {
                            auto page = loginHost(stage);
                            page->createAccountSectionButtonPressed();
                            stage.advance(1);
                            page->email->setText("anna@example.com");
                            // Five characters, against the seven of "secret1" on the page above.
                            // Pressing the create button with this password brings up the hint
                            // instead of going on.
                            page->password->setText("12345");
                            page->createAccountButtonPressed();
                            stage.advance(1);
                            views::Storyboard::clearRegistry();
                        });

lookbook::Page pageForgot("account-page-forgot", "The account page: asking for a password reset link",
                          [](lookbook::Stage& stage) {
                              auto page = loginHost(stage);
                              // The address is typed into the log-in field before the section
                              // changes; the page fills no field of the reset section itself.
                              page->emailLogin->setText("anna@example.com");
                              page->forgotPasswordSectionButtonPressed();
                              stage.advance(1);
                              views::Storyboard::clearRegistry();
                          });

}  // namespace page_Account
