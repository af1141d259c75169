/*
 * Registers the account, onboarding and side-menu scenes with the storyboard registry, together
 * with the segues between them. Controllers then reach one another by identifier: a performed
 * segue looks up its destination scene, whose factory builds the controller. Each of the three
 * blocks is guarded by a check for one of its own scenes, so a repeated call leaves registered
 * blocks alone. The menu block relies on the account storyboard's initial scene, which the first
 * block sets.
 */
#include "ViewControllers/account/AccountSetup.h"

#include "ViewControllers/account/AccountDeletion.h"
#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/LoginOrCreateAccountViewController.h"
#include "ViewControllers/account/NoAttemptsLeftViewController.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/account/RequestNewPasswordViewController.h"
#include "shell/ContainerSegues.h"
#include "ui/PopupNavigationController.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// Describes a segue that opens a scene; the destination is a scene identifier, and is resolved by
// name rather than by type.
views::SegueDefinition segueTo(const char* identifier, views::SegueKind kind, const char* destination) {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = kind;
    segue.destination = destination;
    return segue;
}

// An unwind segue has no destination scene. It names an action instead, and a controller further
// back has to have an action under exactly that name, colon included.
views::SegueDefinition unwind(const char* identifier, const char* action) {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = views::SegueKind::Unwind;
    segue.unwindAction = action;
    return segue;
}

// The factory makes a new controller each time the scene is instantiated, so nothing typed into an
// earlier one carries over.
template <class Controller>
void scene(const char* storyboard, const char* identifier) {
    views::Storyboard::registerScene(storyboard, identifier, [] { return std::make_shared<Controller>(); });
}

// A popup navigation stack whose first step is the scene `root` of the account storyboard.
void popupStack(const char* identifier, const char* root) {
    // The root scene is looked up when the stack is opened, not when it is registered, so a stack
    // may be registered before its first step. The closure keeps the bare pointer to the name,
    // which must therefore be a string that lives as long as the program, as the SceneName
    // constants do.
    views::Storyboard::registerScene(AccountV2ViewController::StoryboardName, identifier, [root] {
        auto first = views::Storyboard(AccountV2ViewController::StoryboardName).instantiate(root);
        return std::static_pointer_cast<views::ViewController>(
            std::make_shared<PopupNavigationController>(first));
    });
}

}  // namespace

void registerAccountScenes() {
    const char* account = AccountV2ViewController::StoryboardName;
    // The account screen's scene stands for the whole block: if it is there, none of the scenes
    // and segues below are registered. It is the first one registered inside.
    if (!views::Storyboard::hasScene(account, AccountV2ViewController::SceneName)) {
        using K = views::SegueKind;
        scene<AccountV2ViewController>(account, AccountV2ViewController::SceneName);
        // The menu's factory at the end calls instantiateInitial on this storyboard and depends on
        // this setting.
        views::Storyboard::setInitialScene(account, AccountV2ViewController::SceneName);
        const char* screen = AccountV2ViewController::SceneName;
        views::Storyboard::registerSegue(account, screen,
                                         segueTo(AccountV2ViewController::PinCodeConfigureSegue, K::Present,
                                                 PinCodeConfigureViewController::SceneName));
        // Presents the navigation scene and not step 1 itself, because the later steps are pushed
        // and popped on a navigation stack. The password request below is opened the same way.
        views::Storyboard::registerSegue(account, screen,
                                         segueTo(AccountV2ViewController::DeleteAccountStartSegue, K::Present,
                                                 DeleteAccountStep1ViewController::NavigationSceneName));
        views::Storyboard::registerSegue(account, screen,
                                         segueTo(AccountV2ViewController::RequestNewPasswordSegue, K::Present,
                                                 RequestNewPasswordViewController::NavigationSceneName));

        scene<PinCodeConfigureViewController>(account, PinCodeConfigureViewController::SceneName);
        // Leaving the pin code set-up runs the named action on the account screen instead of
        // presenting anything.
        views::Storyboard::registerSegue(
            account, PinCodeConfigureViewController::SceneName,
            unwind(PinCodeConfigureViewController::CancelSegue, "unwindToAccountView_PinCodeDone:"));
        scene<PinCodeProtectViewController>(account, PinCodeProtectViewController::SceneName);
        views::Storyboard::registerSegue(account, PinCodeProtectViewController::SceneName,
                                         segueTo(PinCodeProtectViewController::NoMoreAttemptsSegue,
                                                 K::Present, NoAttemptsLeftViewController::SceneName));
        scene<NoAttemptsLeftViewController>(account, NoAttemptsLeftViewController::SceneName);
        // The notice has two ways out, and both are unwinds that differ in the action they run:
        // one for entry and one for logging out.
        views::Storyboard::registerSegue(
            account, NoAttemptsLeftViewController::SceneName,
            unwind(NoAttemptsLeftViewController::EntrySegue, "unwindToPinCodeView_Entry:"));
        views::Storyboard::registerSegue(
            account, NoAttemptsLeftViewController::SceneName,
            unwind(NoAttemptsLeftViewController::LogoutSegue, "unwindToPinCodeView_Logout:"));

        popupStack(DeleteAccountStep1ViewController::NavigationSceneName,
                   DeleteAccountStep1ViewController::SceneName);
        scene<DeleteAccountStep1ViewController>(account, DeleteAccountStep1ViewController::SceneName);
        // Show pushes step 2 onto the popup stack, which is what lets its Back button pop to step
        // 1.
        views::Storyboard::registerSegue(account, DeleteAccountStep1ViewController::SceneName,
                                         segueTo(DeleteAccountStep1ViewController::NextSegue, K::Show,
                                                 DeleteAccountStep2ViewController::SceneName));
        scene<DeleteAccountStep2ViewController>(account, DeleteAccountStep2ViewController::SceneName);
        // Step 2 holds this segue back in shouldPerformSegue until the password has been checked,
        // and fills in step 3's password while preparing it.
        views::Storyboard::registerSegue(account, DeleteAccountStep2ViewController::SceneName,
                                         segueTo(DeleteAccountStep2ViewController::SubmitSegue, K::Show,
                                                 DeleteAccountStep3ViewController::SceneName));
        scene<DeleteAccountStep3ViewController>(account, DeleteAccountStep3ViewController::SceneName);
        // Unwinds past all the steps at once; step 3 performs it only after the backend has
        // confirmed the deletion.
        views::Storyboard::registerSegue(account, DeleteAccountStep3ViewController::SceneName,
                                         unwind(DeleteAccountStep3ViewController::DeleteAccountSegue,
                                                "unwindToAccountView_DeletedAccount:"));
        // The confirmation has no scene name of its own, so it goes under the one the account
        // screen defines. No segue leads to it here.
        scene<ConfirmDeletedAccountViewController>(account, AccountV2ViewController::ConfirmDeletedSceneName);
        popupStack(RequestNewPasswordViewController::NavigationSceneName,
                   RequestNewPasswordViewController::SceneName);
        scene<RequestNewPasswordViewController>(account, RequestNewPasswordViewController::SceneName);
    }

    const char* onboarding = LoginOrCreateAccountViewController::StoryboardName;
    // Onboarding has its own guard, as it is a separate storyboard and may be registered
    // independently of the account scenes.
    if (!views::Storyboard::hasScene(onboarding, LoginOrCreateAccountViewController::SceneName)) {
        scene<LoginOrCreateAccountViewController>(onboarding, LoginOrCreateAccountViewController::SceneName);
        scene<OnboardingV3AccountViewController>(onboarding, OnboardingV3AccountViewController::SceneName);
        // The embed segue places the onboarding account screen inside the log-in screen instead of
        // opening it on top.
        views::Storyboard::registerSegue(
            onboarding, LoginOrCreateAccountViewController::SceneName,
            segueTo(LoginOrCreateAccountViewController::EmbedSegue, views::SegueKind::Embed,
                    OnboardingV3AccountViewController::SceneName));
    }

    // The side menu slides the account screen in over everything, as it does the help screen.
    if (!views::Storyboard::hasScene("Main", account)) {
        // The account storyboard's name doubles as a scene identifier in "Main". Opening that
        // scene builds the account storyboard's initial scene, so the menu needs no knowledge of
        // what is inside.
        views::Storyboard::registerScene(
            "Main", account, [account] { return views::Storyboard(account).instantiateInitial(); });
        views::SegueDefinition segue;
        segue.identifier = AccountV2ViewController::MenuSegue;
        // A custom segue brings its own perform function, which does the sliding; the destination
        // is the scene registered just above.
        segue.kind = views::SegueKind::Custom;
        segue.destination = account;
        segue.perform = AuxillaryViewControllerSeguePushController::perform;
        views::Storyboard::registerSegue("Main", "MenuViewController", segue);
    }
}

}  // namespace murvel
