// The account page in the log-in host: the checks and their hints, the exact arguments of the four account
// commands, the refusals, creation only after a successful detach, account-id parsing, the reset flow and the
// password field's eye.
#include "AccountFixture.h"

#include "ViewControllers/account/LoginOrCreateAccountViewController.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/account/TogglingPasswordTextField.h"
#include "ui/HintBoxView.h"
#include "views/Button.h"

namespace murvel::test {
namespace {

using Page = OnboardingV3AccountViewController;

// Presents the log-in host on the fixture's root and drives the account page inside it, mostly by
// filling its fields and calling its button handlers directly. Results are read from three places:
// the hint box among the page's subviews, the paths in the transport's journal, and the stored
// credentials and defaults. The stored account from the base fixture matters: creating an account
// while it is there sends a detach first, so tests that want the create command at once clear the
// credentials beforehand.
class AccountPageTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        host = std::dynamic_pointer_cast<LoginOrCreateAccountViewController>(
            views::Storyboard(LoginOrCreateAccountViewController::StoryboardName)
                .instantiate(LoginOrCreateAccountViewController::SceneName));
        root->present(host, false);
        advance(1);
        page = host->accountViewController();
        // Whatever opening the host has sent is dropped, so the tests see only their own requests.
        fake->clearJournal();
    }
    // The message of the hint box on the page (the last one shown), or "".
    std::string hint() {
        std::string text;
        for (const auto& view : page->view()->subviews())
            if (auto box = std::dynamic_pointer_cast<HintBoxView>(view)) text = box->message();
        return text;
    }
    // Needed between the rounds of a table test: hint() would otherwise report a box left by the
    // previous case.
    void closeHints() {
        for (const auto& view : page->view()->subviews())
            if (auto box = std::dynamic_pointer_cast<HintBoxView>(view)) box->removeFromViewAnimated(false);
    }
    // Gives "" when nothing was sent, so that a comparison fails plainly instead of reading the
    // back of an empty vector.
    std::string lastPath() {
        auto paths = pathsSent();
        return paths.empty() ? "" : paths.back();
    }

    std::shared_ptr<LoginOrCreateAccountViewController> host;
    std::shared_ptr<Page> page;
};

TEST_F(AccountPageTest, TheHostOpensInLogInModeAndStoresNoStage) {
    EXPECT_EQ(page->onboardingMode, Page::Login);
    // The priorities show which section is open: in log-in mode that section has 750 and the
    // create section 250.
    EXPECT_EQ(page->sectionPriority(Page::Login), 750);
    EXPECT_EQ(page->sectionPriority(Page::CreateAccount), 250);
    EXPECT_EQ(page->loginView->alpha(), 1);
    // The host is a plain log-in, so opening it must not leave an onboarding stage in the
    // defaults.
    EXPECT_FALSE(base::UserDefaults::standard().stringForKey("OnboardStage-account"));
}

// Runs each row through the handler of its mode and expects the row's hint. The journal is never
// cleared inside the loop, so one request from any row fails that row and those after it.
TEST_F(AccountPageTest, ChecksShowTheirHintAndSendNothing) {
    struct Case {
        const char* name;
        int mode;
        std::string address, password;
        bool terms;
        const char* hint;
    };
    // Each create row breaks a single rule and keeps its other values valid, so the hint can only
    // come from the check it names. In "anna@example..com" the domain splits into "example", ""
    // and "com", and the empty second piece is refused.
    const Case cases[] = {
        {"no @", Page::CreateAccount, "anna.example.com", "secret1", true,
         "Please enter a valid e-mail address"},
        {"empty local part", Page::CreateAccount, "@example.com", "secret1", true,
         "Please enter a valid e-mail address"},
        {"second @", Page::CreateAccount, "a@b@example.com", "secret1", true,
         "Please enter a valid e-mail address"},
        {"domain without dot", Page::CreateAccount, "anna@example", "secret1", true,
         "Please enter a valid e-mail address"},
        {"domain starts with a dot", Page::CreateAccount, "anna@.example.com", "secret1", true,
         "Please enter a valid e-mail address"},
        {"two dots", Page::CreateAccount, "anna@example..com", "secret1", true,
         "Please enter a valid e-mail address"},
        {"five characters", Page::CreateAccount, "anna@example.com", "12345", true,
         "Please enter a password with at least six characters"},
        {"terms", Page::CreateAccount, "anna@example.com", "123456", false,
         "You must accept the terms and conditions"},
        {"no identity", Page::Login, "  ", "x", true, "Please enter a valid ID or e-mail address"},
        {"no password", Page::Login, "anna", "", true, "Please enter a password"},
        {"reset without address", Page::ForgotPassword, "anna", "", true,
         "Please enter a valid e-mail address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeHints();
        page->switchOnboardingMode(c.mode, false);
        // The check mark's alpha holds the accepted state: 1 is accepted, 0 is not. It is set
        // after the mode switch and before the button is pressed.
        page->acceptTermsImage->setAlpha(c.terms ? 1 : 0);
        if (c.mode == Page::CreateAccount) {
            page->email->setText(c.address);
            page->password->setText(c.password);
            page->createAccountButtonPressed();
        } else if (c.mode == Page::Login) {
            page->emailLogin->setText(c.address);
            page->passwordLogin->setText(c.password);
            page->loginButtonPressed();
        } else {
            page->emailForgot->setText(c.address);
            page->forgotPasswordButtonPressed();
        }
        runUntilIdle();
        EXPECT_EQ(hint(), c.hint);
        EXPECT_TRUE(fake->journal().empty());
    }
    EXPECT_TRUE(Page::isValidEmailAddress("anna@example.com."));  // a third, empty piece is not checked
    // Exactly six characters is the lower limit; the table's "12345" is the failing neighbour.
    EXPECT_TRUE(Page::isValidPassword("123456"));
}

// Checks the create command argument by argument, with untidy input in both fields.
TEST_F(AccountPageTest, CommandsCarryTheTypedValuesAsTheBackendExpects) {
    // With manual delivery the command stays unanswered, so no follow-up request can take its
    // place as the last path.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    // Without a stored account the page has nothing to detach and sends "upgradeaccount" straight
    // away.
    CredentialsHelper::setUnregisteredCredentials(nullptr, nullptr);
    runUntilIdle();
    fake->clearJournal();

    page->switchOnboardingMode(Page::CreateAccount, false);
    page->email->setText("  Anna@Example.COM\t");
    page->password->setText(" pass word ");  // sent with its spaces
    page->toggleTermsButtonPressed();
    page->createAccountButtonPressed();
    runUntilIdle();
    // The address is trimmed and lower-cased, while the password keeps its outer spaces: " pass
    // word " is "IHBhc3Mgd29yZCA=" in base64, and the "=" becomes "%3D" in the path.
    EXPECT_EQ(lastPath(), "upgradeaccount/sess-1/anna@example.com/IHBhc3Mgd29yZCA%3D/anna@example.com/true");
    EXPECT_EQ(page->savedEmail, "anna@example.com");
}

// An identity with an "@" is lower-cased for the request, whereas a plain ID such as "AB-12" keeps
// its capitals. Both lose their surrounding spaces.
TEST_F(AccountPageTest, LogInSendsTheIdentityTrimmedAndLowerCasesOnlyAddresses) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    page->emailLogin->setText(" Anna@Example.com ");
    page->passwordLogin->setText("12345");  // five characters do for a log-in
    page->loginButtonPressed();
    runUntilIdle();
    EXPECT_EQ(lastPath(), "attachaccount/sess-1/anna@example.com/MTIzNDU%3D/" + std::string(Identity));
    // Log-in remembers the address trimmed but in the case it was typed, unlike account creation,
    // which saves the lower-cased form.
    EXPECT_EQ(page->savedEmail, "Anna@Example.com");

    // The first page's log-in is still held back by manual delivery, so the second identity is
    // typed on a page of its own. That page has no host, so its view is loaded by hand before the
    // fields are used.
    auto fresh = std::make_shared<Page>();
    fresh->startInLoginMode();
    fresh->loadViewIfNeeded();
    fresh->emailLogin->setText(" AB-12 ");
    fresh->passwordLogin->setText("pw");
    fresh->loginButtonPressed();
    runUntilIdle();
    EXPECT_EQ(lastPath(), "attachaccount/sess-1/AB-12/cHc%3D/" + std::string(Identity));
}

// Feeds one scripted answer per row to the create or log-in command and checks the message, the
// released page and the stored account ID together.
TEST_F(AccountPageTest, RefusalsAndAnswersEndAsThePersonSeesThem) {
    struct Case {
        const char* name;
        bool login;
        net::Result answer;
        const char* message;  // "" : none
        // The account ID expected in the credentials afterwards; empty when the answer must not
        // store one.
        std::optional<std::string> account;
    };
    // Both forms of a good answer are covered: an object whose "deviceUuid" is the ID, and the
    // bare ID as text. An empty body or "<html>" comes with status 200 too, yet must end in the
    // account ID error.
    const Case cases[] = {
        {"account exists", false, support::FakeTransport::answer(403, "account exists"),
         "E-mail address is already registered. Please login or register with another e-mail address.",
         std::nullopt},
        {"bad secret", false, support::FakeTransport::answer(403, "bad secret"),
         "Password not accepted. Please choose another password.", std::nullopt},
        {"created", false, support::FakeTransport::answer(200, R"({"deviceUuid":"A-1","mixpanelId":"M"})"),
         "", "A-1"},
        {"id as text", false, support::FakeTransport::answer(200, "12345"), "", "12345"},
        {"empty answer", false, support::FakeTransport::answer(200, ""), "Account ID error.", std::nullopt},
        {"not an id", false, support::FakeTransport::answer(200, "<html>"), "Account ID error.",
         std::nullopt},
        {"wrong password", true, support::FakeTransport::answer(403, "authentication failed"),
         "Authentication failed.\nPlease try again.", std::nullopt},
        {"logged in", true, support::FakeTransport::answer(200, "B-2"), "", "B-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeHints();
        // An earlier successful row leaves its ID behind. It has to go, both because the failing
        // rows expect none and because a stored account would make creation send a detach, which
        // could use up the queued answer.
        CredentialsHelper::setUnregisteredCredentials(nullptr, nullptr);
        runUntilIdle();
        // The queued answer is meant for the account command; the sign-in gets its own script on
        // the next line.
        fake->enqueue(c.answer);
        fake->respond("GET", "/Vello/signin/", 200, R"(["OK","sess-1","u","x",13])");
        if (c.login) {
            page->switchOnboardingMode(Page::Login, false);
            page->emailLogin->setText("anna@example.com");
            page->passwordLogin->setText("secret1");
            page->loginButtonPressed();
        } else {
            page->switchOnboardingMode(Page::CreateAccount, false);
            page->email->setText("anna@example.com");
            page->password->setText("secret1");
            page->acceptTermsImage->setAlpha(1);
            page->createAccountButtonPressed();
        }
        runUntilIdle();
        advance(1);
        EXPECT_EQ(hint(), c.message);
        // Holds for success and failure alike: the request is over and the screen takes touches
        // again.
        EXPECT_FALSE(page->isRequestPending());
        EXPECT_TRUE(host->view()->isUserInteractionEnabled());
        auto credentials = controller().credentials();
        // The pointer is null when there are no credentials or they carry no ID; the next check
        // turns either case into an empty optional to compare with the row.
        const base::String* account = credentials ? credentials->getString("accountid") : nullptr;
        EXPECT_EQ(account ? std::optional<std::string>(*account) : std::nullopt, c.account);
        // Checked only for rows that store an ID, because these defaults stay set once one row has
        // succeeded.
        if (c.account) {
            // The host finishes onboarding and waits for the first primary view.
            EXPECT_EQ(base::UserDefaults::standard().stringForKey("OnboardStage"), "onboardingDone");
            EXPECT_TRUE(base::UserDefaults::standard().boolForKey("HasOnboarded"));
            EXPECT_TRUE(host->waitView());
        }
    }
}

// The base fixture has stored an account, so creating another must begin with a detach. The test
// runs that detach twice, failing and then succeeding, with the same typed values.
TEST_F(AccountPageTest, CreatingWhileAttachedWaitsForASuccessfulDetach) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    page->switchOnboardingMode(Page::CreateAccount, false);
    page->email->setText("new@example.com");
    page->password->setText("secret1");
    page->acceptTermsImage->setAlpha(1);
    page->createAccountButtonPressed();
    runUntilIdle();
    EXPECT_EQ(pathsSent(), std::vector<std::string>{"detachaccount/sess-1"});

    // A failed detach creates nothing.
    fake->setResponder([](const net::Request&) { return support::FakeTransport::answer(500, "no"); });
    fake->deliverAll();
    runUntilIdle();
    advance(1);
    // The journal still holds the one detach: its failure neither retried it nor let the create
    // command through.
    EXPECT_EQ(pathsSent(), std::vector<std::string>{"detachaccount/sess-1"});
    EXPECT_FALSE(hint().empty());

    closeHints();
    fake->clearJournal();
    // Only the detach is answered here; for other paths the empty optional leaves the choice to
    // the remaining scripts.
    fake->setResponder([](const net::Request& r) -> std::optional<net::Result> {
        if (r.url.path().find("detachaccount") != std::string::npos)
            return support::FakeTransport::answer(200, "ok");
        return std::nullopt;
    });
    page->createAccountButtonPressed();
    runUntilIdle();
    // Releases the detach alone, so the create command that follows is recorded but stays
    // undelivered.
    fake->deliverNext();
    runUntilIdle();
    advance(1);
    auto paths = pathsSent();
    // Stops the test before paths[0] is read if too little was sent.
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], "detachaccount/sess-1");
    // Searches by prefix, since the command need not come directly after the detach and its
    // arguments are checked in another test.
    EXPECT_NE(std::find_if(paths.begin(), paths.end(),
                           [](const std::string& p) { return p.rfind("upgradeaccount/", 0) == 0; }),
              paths.end());
}

// Follows one address through the whole reset: typed in the log-in field, taken over by the forgot
// section, sent trimmed and in lower case, and put back by the hint's button.
TEST_F(AccountPageTest, AResetLinkFillsTheLogInFieldWithTheAddress) {
    fake->respond("GET", "/Vello/resetpassword/", 200, "true");
    page->emailLogin->setText("Anna@Example.com ");
    page->forgotPasswordSectionButtonPressed();
    advance(1);
    EXPECT_EQ(page->onboardingMode, Page::ForgotPassword);
    page->forgotPasswordButtonPressed();
    runUntilIdle();
    advance(1);
    EXPECT_EQ(lastPath(), "resetpassword/sess-1/anna@example.com");
    EXPECT_EQ(hint(), "A link has been sent to your email address");
    // Emptied first, so the address found there at the end can only have come from the hint's
    // button.
    page->emailLogin->setText("");
    for (const auto& view : page->view()->subviews())
        if (auto box = std::dynamic_pointer_cast<HintBoxView>(view); box && box->onButton())
            box->onButton()(0);
    advance(1);
    EXPECT_EQ(page->emailLogin->text(), "anna@example.com");
    EXPECT_EQ(page->onboardingMode, Page::Login);
}

// Uses real taps in the window instead of calling the handler, so it also fails if another view
// covers either target or the target takes no touches.
TEST_F(AccountPageTest, TheTermsCircleAndItsSentenceBothToggleOnATap) {
    page->switchOnboardingMode(Page::CreateAccount, false);
    advance(1);
    views::TestDriver finger(window);
    // The target is the image's parent, because the image itself is at alpha 0 until the terms are
    // accepted.
    auto circle = page->acceptTermsImage->superview();
    ASSERT_TRUE(circle);
    const gfx::Point onCircle = circle->convertPointTo(circle->bounds().center(), nullptr);
    const gfx::Point onSentence =
        page->termsButton->convertPointTo(page->termsButton->bounds().center(), nullptr);
    // Two taps for each target bring the state back to "not accepted", which is where the second
    // target has to start.
    for (const auto& [where, at] : {std::pair{"circle", onCircle}, std::pair{"sentence", onSentence}}) {
        SCOPED_TRACE(where);
        finger.tap(at);
        advance(0.1);
        // Any alpha above 0 counts as accepted, so a fade still running after 0.1 seconds passes;
        // taking it back must reach exactly 0.
        EXPECT_GT(page->acceptTermsImage->alpha(), 0) << "accepted";
        finger.tap(at);
        advance(0.1);
        EXPECT_EQ(page->acceptTermsImage->alpha(), 0) << "taken back";
    }
}

// Toggles there and back, as the text must survive both directions. The button shows showImage
// while the text is hidden and hideImage while it is readable.
TEST_F(AccountPageTest, ThePasswordEyeShowsTheTextAndKeepsIt) {
    auto field = page->passwordLogin;
    field->setText("secret1");
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->toggleButton()->imageForState(views::ControlState::Normal), field->showImage);
    field->toggleShowHidePassword();
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_EQ(field->text(), "secret1");
    EXPECT_EQ(field->toggleButton()->imageForState(views::ControlState::Normal), field->hideImage);
    field->toggleShowHidePassword();
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->text(), "secret1");
}

// The typed text and the placeholders keep off the fields' rounded sides, and off the password fields' eye.
TEST_F(AccountPageTest, FieldTextsKeepAnInsetFromTheSides) {
    for (const auto& field : std::initializer_list<std::shared_ptr<views::TextField>>{
             page->email, page->password, page->emailLogin, page->passwordLogin, page->emailForgot}) {
        gfx::Rect b = field->bounds();
        // Text at rest, text being edited and the placeholder each have their own rectangle, so an
        // inset missing from one would make the text jump. For bounds from 0 to 300, each must lie
        // between 12 and 288.
        for (gfx::Rect r : {field->textRectForBounds(b), field->editingRectForBounds(b),
                            field->placeholderRectForBounds(b)}) {
            EXPECT_GE(r.minX(), b.minX() + 12);
            EXPECT_LE(r.maxX(), b.maxX() - 12);
        }
    }
    for (const auto& field : {page->password, page->passwordLogin}) {
        // The eye button's frame is compared next, so a pending layout has to be done first.
        field->layoutIfNeeded();
        EXPECT_LE(field->editingRectForBounds(field->bounds()).maxX(), field->toggleButton()->frame().minX());
        // The placeholder leaves the button out once, not twice.
        EXPECT_EQ(field->placeholderRectForBounds(field->bounds()),
                  field->textRectForBounds(field->bounds()));
    }
}

}  // namespace
}  // namespace murvel::test
