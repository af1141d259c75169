// The account screen: the PIN switch (on only through the set-PIN screen, off only with the current PIN),
// demo mode's disabled actions, log-out, the password reset dialog and the deletion steps.
#include "AccountFixture.h"

#include "ViewControllers/account/AccountDeletion.h"
#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/account/RequestNewPasswordViewController.h"
#include "shell/DemoController.h"
#include "ui/HintBoxView.h"
#include "views/Button.h"
#include "views/NavigationController.h"
#include "views/Switch.h"

namespace murvel::test {
namespace {

// Drives the account screen against a fake backend and judges it by what is presented, how its
// controls look and which request paths were recorded. A test first puts the account or demo mode
// in the state it needs, then opens the screen and calls its handlers directly instead of tapping.
// Each action is followed by runUntilIdle and advance, so that requests, presentations and
// dismissals have settled before anything is expected. The recorded paths are compared whole or by
// prefix, which is why several tests clear the journal just before the action they measure.
class AccountScreenTest : public AccountFixture {
protected:
    // Builds the screen without presenting it, so a test can still register a PIN or switch demo
    // mode on before open() shows it.
    void SetUp() override {
        AccountFixture::SetUp();
        screen = std::dynamic_pointer_cast<AccountV2ViewController>(
            views::Storyboard(AccountV2ViewController::StoryboardName).instantiateInitial());
    }
    // Demo mode sits in a singleton that outlives the test; left on, it would disable the actions
    // the next test calls.
    void TearDown() override {
        DemoController::getSingletonInstance().setDemoMode(false);
        AccountFixture::TearDown();
    }
    void open() {
        root->present(screen, false);
        runUntilIdle();
        advance(1);
    }
    // Looks at the direct subviews only. With no hint box the result is empty, so comparing it
    // with a message also fails when no hint came up at all.
    static std::string hintIn(views::ViewController& controller) {
        std::string text;
        for (const auto& view : controller.view()->subviews())
            if (auto box = std::dynamic_pointer_cast<HintBoxView>(view)) text = box->message();
        return text;
    }
    // Does what a press on the first button would do, by calling the box's handler with index 0. A
    // box without a handler is passed over.
    static void closeHintIn(views::ViewController& controller) {
        for (const auto& view : controller.view()->subviews())
            if (auto box = std::dynamic_pointer_cast<HintBoxView>(view); box && box->onButton())
                box->onButton()(0);
    }
    std::shared_ptr<AccountV2ViewController> screen;
};

// The PIN is registered before the screen opens, so the switch can be on only because the backend
// reported it, not because of a tap.
TEST_F(AccountScreenTest, ThePinSwitchFollowsTheBackendAndTurnsOffOnlyWithTheCurrentPin) {
    installPinBackend();
    registerPinAtBackend(123456);
    open();
    EXPECT_TRUE(screen->pinCodeLockOn());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());
    // The extra PIN controls unfold by constraint priority: 750 while the lock is on, 250 once it
    // is off, as expected further down.
    EXPECT_EQ(screen->openedPinCodeExtraViewConstraintPriority(), 750);
    EXPECT_EQ(screen->pinCodeExtraView->alpha(), 1);

    // With the lock on, the button must bring up the PIN check. The lock itself stays as it is
    // until that check succeeds.
    screen->pinCodeButtonPressed();
    advance(1);
    auto check = std::dynamic_pointer_cast<PinCodeProtectViewController>(screen->presentedViewController());
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isVerification());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());  // not off before the PIN is given
    typePin(*check, 123456);
    runUntilIdle();
    advance(2);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(screen->pinCodeLockOn());
    EXPECT_EQ(screen->openedPinCodeExtraViewConstraintPriority(), 250);
    EXPECT_FALSE(pinDigest);  // removed at the backend

    // On again: the set-PIN screen.
    screen->pinCodeButtonPressed();
    advance(1);
    // The same handler now takes the other branch, because the lock is off. The test ends here
    // without setting a new PIN.
    EXPECT_TRUE(std::dynamic_pointer_cast<PinCodeConfigureViewController>(screen->presentedViewController()));
}

TEST_F(AccountScreenTest, DemoModeDisablesEveryAccountAction) {
    // Has to come before open(), so that the screen already finds demo mode on when it appears.
    DemoController::getSingletonInstance().setDemoMode(true);
    open();
    EXPECT_EQ(screen->exitDemoSectionView->alpha(), 1);
    EXPECT_EQ(screen->detachAccountView->alpha(), 0);
    for (auto* control : std::initializer_list<views::Control*>{
             screen->pinCodeSwitch.get(), screen->changePinButton.get(), screen->quickLockButton.get(),
             screen->resetPasswordButton.get(), screen->deleteAccountButton.get(),
             screen->logoutButton.get()})
        EXPECT_FALSE(control->isEnabled());
    // Calling the handlers directly goes past the disabled controls, so this proves that the
    // handlers refuse by themselves too.
    screen->pinCodeButtonPressed();
    screen->deleteAccountButtonPressed();
    screen->unwindToAccountViewDoLogout();
    screen->logoutButtonPressed();
    advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    // rfind with position 0 is a starts-with test: "handshake/..." gives 0, while
    // "detachaccount/sess-1" gives npos and fails.
    for (const auto& path : pathsSent())
        EXPECT_EQ(path.rfind("handshake/", 0), 0u) << path;  // nothing of the account's
}

// Manual delivery holds each answer back until deliverAll, which leaves the first log-out pending
// while the second is asked for.
TEST_F(AccountScreenTest, LogOutSendsOneDetachAndAlwaysEndsVisibly) {
    open();
    // The list of paths is compared as a whole below, so requests made while opening must not be
    // in it.
    fake->clearJournal();
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    screen->unwindToAccountViewDoLogout();
    screen->unwindToAccountViewDoLogout();  // pending: nothing more
    runUntilIdle();
    EXPECT_EQ(pathsSent(), std::vector<std::string>{"detachaccount/sess-1"});
    EXPECT_EQ(screen->activityIndicatorView->alpha(), 1);

    // Not "ok": nothing is logged out, the person is told, and a later log-out is sent again.
    fake->setResponder([](const net::Request&) { return support::FakeTransport::answer(200, "no"); });
    // The status is 200 but the body is "no": the body decides whether the log-out counts.
    fake->deliverAll();
    runUntilIdle();
    advance(1);
    EXPECT_EQ(screen->activityIndicatorView->alpha(), 0);
    // No detach request is left pending, and the account id is still in the credentials, so the
    // person can try again.
    EXPECT_FALSE(screen->detachRetriever());
    ASSERT_TRUE(AlertController::currentAlert());
    EXPECT_EQ(AlertController::currentAlert()->title(), "Log out");
    EXPECT_TRUE(controller().credentials()->getString("accountid"));

    // Answers the detach with "ok" and any other request with a reply that carries a new session,
    // "sess-2".
    fake->setResponder([](const net::Request& r) -> std::optional<net::Result> {
        if (r.url.path().find("detachaccount") != std::string::npos)
            return support::FakeTransport::answer(200, "ok");
        return support::FakeTransport::answer(200, R"(["OK","sess-2","u","",13])");
    });
    screen->unwindToAccountViewDoLogout();
    runUntilIdle();
    fake->deliverAll();
    runUntilIdle();
    advance(1);
    // Delivery is still manual, so requests sent in reaction to the first round of answers need a
    // second round.
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(Session::current().loginState(), Session::NoAccountAttached);
    // Either outcome passes: no credentials at all, or credentials without an account id.
    auto credentials = controller().credentials();
    EXPECT_FALSE(credentials && credentials->getString("accountid"));
}

TEST_F(AccountScreenTest, TheResetDialogSendsTheAccountsAddressAsStored) {
    struct Case {
        const char* name;
        std::optional<std::string> email;
        std::optional<std::string> sent;  // nothing: no address, the dialog says so and sends nothing
    };
    const Case cases[] = {
        {"anna", std::string("Anna@Example.com"), "Anna@Example.com"},
        // Logged in by address: the name is the address.
        {"sample@murvel.local", std::nullopt, "sample@murvel.local"},
        {"anna", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new keychain item: one keeps its address once written.
        CredentialsHelper::Item item;
        if (CredentialsHelper::retrieveCredentialsForItem(&item) == device::Keychain::Success)
            CredentialsHelper::deleteCredentialsForItem(item, nullptr, nullptr);
        storeUserid(Identity);
        CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), c.name, c.email, nullptr,
                                                          nullptr);
        // A screen of its own for each case, built after that case's credentials are written.
        screen = std::dynamic_pointer_cast<AccountV2ViewController>(
            views::Storyboard(AccountV2ViewController::StoryboardName).instantiateInitial());
        open();
        fake->clearJournal();
        fake->respond("GET", "/Vello/resetpassword/", 200, "true");
        screen->resetPasswordButtonPressed();
        advance(1);
        auto stack =
            std::dynamic_pointer_cast<views::NavigationController>(screen->presentedViewController());
        ASSERT_TRUE(stack);
        auto dialog = std::dynamic_pointer_cast<RequestNewPasswordViewController>(stack->topViewController());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->transitionTypeForAction(true), 2);
        dialog->initiateResetPassword();
        runUntilIdle();
        advance(1);
        // Without an address nothing is sent and the test closes the dialog itself. Otherwise
        // closing the hint must close it. Both ways end with nothing presented over the screen.
        if (!c.sent) {
            EXPECT_TRUE(pathsSent().empty());
            stack->dismiss(false);
        } else {
            EXPECT_EQ(pathsSent().back(), "resetpassword/sess-1/" + *c.sent);
            EXPECT_EQ(hintIn(*dialog), "A link has been sent to your email address");
            closeHintIn(*dialog);
        }
        advance(1);
        EXPECT_FALSE(screen->presentedViewController());
        // Takes the screen itself down, so that the next case can present a new one from the same
        // root.
        root->dismiss(false);
        advance(1);
    }
}

TEST_F(AccountScreenTest, DeletionTakesThreeStepsAndLogsOutAfterTheConfirmation) {
    open();
    screen->deleteAccountButtonPressed();
    advance(1);
    auto stack = std::dynamic_pointer_cast<views::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(stack);
    // The steps are walked by performing their segues, as their buttons would.
    stack->topViewController()->performSegue(DeleteAccountStep1ViewController::NextSegue, nullptr);
    advance(1);
    auto step2 = std::dynamic_pointer_cast<DeleteAccountStep2ViewController>(stack->topViewController());
    ASSERT_TRUE(step2);
    EXPECT_EQ(step2->emailLabel->text(), "anna@example.com");

    fake->clearJournal();
    step2->passwordField->setText("12345");  // five: refused without a message
    step2->performSegue(DeleteAccountStep2ViewController::SubmitSegue, nullptr);
    advance(1);
    // Five characters keep step 2 in place, and no request goes out either.
    EXPECT_EQ(stack->topViewController(), step2);
    EXPECT_TRUE(pathsSent().empty());
    step2->passwordField->setText(" 12345");  // six, the leading space included

    // The password is checked before the last step: a refusal is told at step 2, which stays.
    struct Refusal {
        const char* answer;
        const char* told;
    };
    // Both refusals come with status 403, so only the answer's text can select the message.
    for (const Refusal& r : {Refusal{"authentication failed", WrongPasswordMessage},
                             Refusal{"too many attempts", TooManyAttemptsMessage}}) {
        SCOPED_TRACE(r.answer);
        fake->clearJournal();
        fake->on("GET", "/Vello/attachaccount/", support::FakeTransport::answer(403, r.answer));
        step2->performSegue(DeleteAccountStep2ViewController::SubmitSegue, nullptr);
        runUntilIdle();
        advance(1);
        auto paths = pathsSent();
        ASSERT_EQ(paths.size(), 1u);
        // Compared as a prefix because the path goes on after the last slash shown here.
        EXPECT_EQ(paths[0].rfind("attachaccount/sess-1/ACC-1/IDEyMzQ1/", 0), 0u) << paths[0];
        EXPECT_EQ(hintIn(*step2), r.told);
        // The old hint must be gone before the next round, or hintIn could read it again.
        closeHintIn(*step2);
        advance(1);
        EXPECT_EQ(stack->topViewController(), step2);
    }
    fake->on("GET", "/Vello/attachaccount/", support::FakeTransport::answer(200, R"(["ACC-1"])"));
    step2->performSegue(DeleteAccountStep2ViewController::SubmitSegue, nullptr);
    runUntilIdle();
    advance(1);
    auto step3 = std::dynamic_pointer_cast<DeleteAccountStep3ViewController>(stack->topViewController());
    ASSERT_TRUE(step3);
    // The last step gets the password exactly as typed, leading space included.
    EXPECT_EQ(step3->password, " 12345");

    // Refused at the last step all the same (the password changed meanwhile): told, then back to step 2.
    fake->on("GET", "/Vello/deleteaccount/", support::FakeTransport::answer(403, "authentication failed"));
    // While the deletion is under way the step can be neither swiped away nor cancelled by tapping
    // elsewhere.
    step3->initiateDeleteAccount();
    EXPECT_FALSE(step3->swipeToCloseEnabled());
    EXPECT_FALSE(step3->registerHintBoxView()->cancelAnywhereOk());
    runUntilIdle();
    advance(1);
    EXPECT_EQ(pathsSent().back(), "deleteaccount/sess-1/IDEyMzQ1");
    EXPECT_EQ(hintIn(*step3), WrongPasswordMessage);
    closeHintIn(*step3);
    advance(1);
    EXPECT_EQ(stack->topViewController(), step2);

    // Deleted: back at the account screen, the confirmation, and its closing logs out.
    step2->performSegue(DeleteAccountStep2ViewController::SubmitSegue, nullptr);
    advance(1);
    // Fetched again, because submitting opened another last step; the old pointer belongs to the
    // one that was left.
    step3 = std::dynamic_pointer_cast<DeleteAccountStep3ViewController>(stack->topViewController());
    // Here status 200 is enough whatever the body says, unlike the log-out, which needs "ok".
    fake->on("GET", "/Vello/deleteaccount/", support::FakeTransport::answer(200, "whatever"));
    step3->initiateDeleteAccount();
    runUntilIdle();
    advance(2);
    auto confirmation =
        std::dynamic_pointer_cast<ConfirmDeletedAccountViewController>(screen->presentedViewController());
    ASSERT_TRUE(confirmation);
    fake->respond("GET", "/Vello/detachaccount/", 200, "ok");
    confirmation->pressedOkButton();
    runUntilIdle();
    advance(1);
    auto paths = pathsSent();
    // Searched for instead of compared as a whole, since the journal also holds the requests of
    // the earlier steps.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "detachaccount/sess-1"), paths.end());
}

}  // namespace
}  // namespace murvel::test
