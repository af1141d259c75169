// The PIN screens: setting a PIN (twice, registered at the backend), the lock with its five attempts and the
// no-attempts-left screen, and the keypad's edges.
#include "AccountFixture.h"

#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/NoAttemptsLeftViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "views/Label.h"

namespace murvel::test {
namespace {

// Writes the delegate calls down in order, so that one comparison shows which calls came, how
// often, and that no others did. The PIN arrives as a plain number: 000042 on the pad is recorded
// as "entered 42".
struct RecordingPinDelegate : PinCodeConfigureViewControllerProtocol {
    std::vector<std::string> calls;
    void newPinCodeEntered(const std::string& pin) override { calls.push_back("entered " + pin); }
    void newPinCodeCancelled() override { calls.push_back("cancelled"); }
};

class PinScreensTest : public AccountFixture {
protected:
    // Builds a scene of the account storyboard, presents it on the root without animation and lets
    // one second pass, so the screen has settled when the test gets it. T has to be the class the
    // scene creates, as the cast gives null for any other.
    template <class T>
    std::shared_ptr<T> presentScene(const char* scene) {
        auto screen = std::dynamic_pointer_cast<T>(
            views::Storyboard(AccountV2ViewController::StoryboardName).instantiate(scene));
        root->present(screen, false);
        advance(1);
        return screen;
    }
    std::string prompt(PinCodeBaseViewController& screen) { return screen.pinPromptLabel->text(); }
    int filledDots(PinCodeBaseViewController& screen) {
        int n = 0;
        // Only a dot at full opacity counts, so one that is still fading is not taken for a typed
        // digit.
        for (auto& dot : screen.pinDotDigits) n += dot->alpha() == 1;
        return n;
    }
};

TEST_F(PinScreensTest, ANewPinIsTypedTwiceAndRegisteredWithItsLeadingZeros) {
    installPinBackend();
    auto delegate = std::make_shared<RecordingPinDelegate>();
    auto screen = presentScene<PinCodeConfigureViewController>(PinCodeConfigureViewController::SceneName);
    screen->delegate = delegate;
    EXPECT_EQ(prompt(*screen), "Create a new PIN");

    // The pad takes six digits, so 42 stands for 000042.
    typePin(*screen, 42);
    EXPECT_EQ(prompt(*screen), "Re-enter your new PIN");
    EXPECT_EQ(device::HapticFeedback::recordedEvents(), std::vector<std::string>{"selection"});
    typePin(*screen, 43);  // another PIN: shake, then start over
    EXPECT_TRUE(screen->isShaking());
    advance(1);
    EXPECT_EQ(prompt(*screen), "The PIN didn't match. Try again.");
    // State 0 is the first of the two entries: after a mismatch both have to be typed again, not
    // just the second.
    EXPECT_EQ(screen->currentState(), 0);
    EXPECT_EQ(filledDots(*screen), 0);

    typePin(*screen, 42);
    typePin(*screen, 42);
    // Looked at before the queue runs, while the registration is still unanswered.
    EXPECT_EQ(prompt(*screen), "Processing PIN...");
    runUntilIdle();
    advance(2);
    EXPECT_EQ(pinDigest, PinCodeInformationManager::hashPinCode(42));  // "000042"
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(PinCodeInformationManager::ProtectionEnabledKey));
    // One entry in the list also shows that the mismatch above told the delegate nothing.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"entered 42"});
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PinScreensTest, AFailedRegistrationStartsOverAndChangesNothing) {
    fake->respond("POST", "/Vello/credentials", 500, "boom");
    auto delegate = std::make_shared<RecordingPinDelegate>();
    auto screen = presentScene<PinCodeConfigureViewController>(PinCodeConfigureViewController::SceneName);
    screen->delegate = delegate;
    typePin(*screen, 123456);
    typePin(*screen, 123456);
    runUntilIdle();
    advance(2);
    EXPECT_EQ(prompt(*screen), PinCodeConfigureViewController::FailedPrompt);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey(PinCodeInformationManager::ProtectionEnabledKey));
    // The same screen is still up, so the user can try again without opening it anew.
    EXPECT_EQ(root->presentedViewController(), screen);
}

TEST_F(PinScreensTest, TheKeypadIgnoresKeysBeyondItsSixDigits) {
    auto screen = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
    // Back on an empty pad must leave the position at 0 and not step below it.
    screen->backButtonPressed();  // nothing to delete
    EXPECT_EQ(screen->currentDigit(), 0);
    // The transport holds its answers back from here on, which keeps the pad in its verifying
    // state for the rest of the test.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    typePin(*screen, 123456);
    screen->digitButtonPressed(7);  // six typed already
    EXPECT_EQ(screen->currentPinCode(), 123456);
    EXPECT_EQ(filledDots(*screen), 6);
    screen->backButtonPressed();  // verifying: input blocked
    EXPECT_EQ(screen->currentDigit(), 6);
}

TEST_F(PinScreensTest, FiveWrongEntriesOpenTheNoAttemptsScreenWhichLeadsBackOrLogsOut) {
    installPinBackend();
    // With a PIN registered the backend judges the entry wrong; without one it would have no PIN
    // to compare with, which is a different case.
    registerPinAtBackend(123456);
    auto lock = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
    // Four entries stay one below the limit of five, and each has to leave an empty pad for the
    // next.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        typePin(*lock, 111111);
        runUntilIdle();
        advance(1);
        EXPECT_EQ(prompt(*lock), "Try again");
        EXPECT_EQ(filledDots(*lock), 0);
    }
    EXPECT_EQ(PinCodeInformationManager::getPinCodeRetryCount(), 4);
    typePin(*lock, 111111);
    runUntilIdle();
    advance(1);
    auto noAttempts =
        std::dynamic_pointer_cast<NoAttemptsLeftViewController>(lock->presentedViewController());
    ASSERT_TRUE(noAttempts);
    // Swiping the screen away would go around the choice, so only its two segues lead on.
    EXPECT_FALSE(noAttempts->swipeToCloseEnabled());
    // One "error" for each of the five wrong entries, and nothing else in between.
    EXPECT_EQ(device::HapticFeedback::recordedEvents(), std::vector<std::string>(5, "error"));

    // "Try again": an empty pad that checks the next six digits at the backend.
    noAttempts->performSegue(NoAttemptsLeftViewController::EntrySegue, nullptr);
    advance(1);
    EXPECT_FALSE(lock->presentedViewController());
    EXPECT_EQ(filledDots(*lock), 0);
    EXPECT_EQ(prompt(*lock), "Try again");
    // Counted before typing, so that the growth afterwards proves the entry went to the backend
    // and was not turned down by the stored count alone.
    const auto sentBefore = pathsSent().size();
    typePin(*lock, 222222);  // the next wrong entry is checked and opens it again
    runUntilIdle();
    advance(1);
    EXPECT_GT(pathsSent().size(), sentBefore);
    noAttempts = std::dynamic_pointer_cast<NoAttemptsLeftViewController>(lock->presentedViewController());
    ASSERT_TRUE(noAttempts);

    // Log out: "detachaccount", then the lock closes.
    fake->respond("GET", "/Vello/detachaccount/", 200, "ok");
    noAttempts->performSegue(NoAttemptsLeftViewController::LogoutSegue, nullptr);
    runUntilIdle();
    advance(2);
    auto paths = pathsSent();
    // The session id set up for the test is the last part of the path, so this account's session
    // is the one that is ended.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "detachaccount/sess-1"), paths.end());
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PinScreensTest, TheKeyboardTypesOnThePadAndTheAnswerEndsTheProcessingPrompt) {
    installPinBackend();
    registerPinAtBackend(120034);
    auto lock = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
    // Returns what keyPressed() reports, which is whether the screen took the key.
    auto key = [&](views::Key k, int digit = 0) { return lock->keyPressed({k, digit, false, false}); };
    // The 9 is deleted again by the Backspace, so the pad is empty when 120034 is typed. If either
    // key failed, the six digits below would be shifted and the lock would stay.
    EXPECT_TRUE(key(views::Key::Digit, 9));
    EXPECT_TRUE(key(views::Key::Backspace));
    EXPECT_FALSE(key(views::Key::Escape));
    for (int digit : {1, 2, 0, 0, 3, 4}) key(views::Key::Digit, digit);
    EXPECT_EQ(prompt(*lock), "Processing PIN...");
    EXPECT_FALSE(key(views::Key::Digit, 5));  // no keys while the answer is awaited
    runUntilIdle();
    EXPECT_NE(prompt(*lock), "Processing PIN...");  // at the answer, before the pad has faded back
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PinScreensTest, TheStoredCountDecidesWhenTheNoAttemptsScreenOpens) {
    installPinBackend();
    registerPinAtBackend(123456);
    // Stored before the lock is shown, because the screen reads the count as it opens: at 5 it
    // goes straight to the no-attempts screen.
    PinCodeInformationManager::setPinCodeRetryCount(5);
    auto lock = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
    EXPECT_TRUE(lock->tooManyAttemptsDisplayed());
    EXPECT_TRUE(std::dynamic_pointer_cast<NoAttemptsLeftViewController>(lock->presentedViewController()));
    lock->presentedViewController()->performSegue(NoAttemptsLeftViewController::EntrySegue, nullptr);
    advance(1);

    // The right PIN still opens the lock, and clears the count.
    typePin(*lock, 123456);
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(PinCodeInformationManager::getPinCodeRetryCount(), 0);
    EXPECT_EQ(device::HapticFeedback::recordedEvents(), std::vector<std::string>{"success"});

    // A count of 4: the first wrong entry opens it.
    PinCodeInformationManager::setPinCodeRetryCount(4);
    // 4 is still below the limit, so the lock opens with its normal pad, and one more failure
    // makes it 5.
    lock = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
    EXPECT_FALSE(lock->presentedViewController());
    typePin(*lock, 999999);
    runUntilIdle();
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<NoAttemptsLeftViewController>(lock->presentedViewController()));
}

TEST_F(PinScreensTest, WithoutAChallengeOrWithAnErrorTheLockStays) {
    // 404 is the answer when no PIN is registered and 500 a failing server. Both already come at
    // the challenge, so no entry can be confirmed, and the lock must not take that for success.
    for (long status : {404L, 500L}) {
        SCOPED_TRACE(status);
        fake->respond("GET", "/Vello/authenticate/", status, "no");
        auto lock = presentScene<PinCodeProtectViewController>(PinCodeProtectViewController::SceneName);
        typePin(*lock, 123456);
        runUntilIdle();
        advance(1);
        EXPECT_EQ(root->presentedViewController(), lock);
        EXPECT_EQ(prompt(*lock), "Try again");
        // 1 in both rounds: the failure in the first round is not carried over to the second lock.
        EXPECT_EQ(lock->attempts(), 1);
        // The lock does not close by itself here, so it is taken down before the next round
        // presents its own.
        root->dismiss(false);
        advance(1);
    }
}

}  // namespace
}  // namespace murvel::test
