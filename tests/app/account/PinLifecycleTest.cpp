// The PIN lock in the running application: a PIN set from the account screen is asked for when the
// application comes back after 5 minutes in the background (the window minimised), and not before.
#include "app/shell/WheelsMenuFixture.h"

#include "ApplicationHooks.h"
#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "Vello/CredentialsHelper.h"
#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "base/Crypto.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "services/PinCodeInformationManager.h"
#include "support/FakeTransport.h"
#include "views/AppNotification.h"

namespace murvel::test {
namespace {

// Runs the wheels menu with the application's own PIN hooks against a fake backend. The digest the
// backend stores when a PIN is registered is the one later answers are checked against, so setting
// a PIN and unlocking with it are tested as one chain. Time moves only by advance(), which makes
// the boundary of 300 s exact.
class PinLifecycleTest : public WheelsMenuTest {
protected:
    void SetUp() override {
        WheelsMenuTest::SetUp();
        installation_ = fake->installAsDefault();
        // The path of this address is what the responder below matches on: requests arrive there
        // as "/Vello/credentials" or "/Vello/authenticate/...".
        BackendURL::load("https://a.example:8443/Vello/");
        CredentialsHelper::updateOrAddCredentialsWithUserid("6F9619FF-8B86-D011-B42D-00C04FC964FF", nullptr,
                                                            nullptr);
        CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), "anna", std::nullopt, nullptr,
                                                          nullptr);
        LoginController::controller().setSessionId("sess-1");
        // The standard defaults are shared by the whole process, so a timestamp or retry count
        // left by another test would decide when this lock opens.
        for (const char* key :
             {PinCodeInformationManager::ProtectionEnabledKey, PinCodeInformationManager::ForcedKey,
              PinCodeInformationManager::TimestampKey, PinCodeInformationManager::CheckActiveKey,
              PinCodeInformationManager::RetryCountKey})
            base::UserDefaults::standard().removeObjectForKey(key);
        // The manager keeps state in the process besides the stored keys, so removing the keys
        // alone does not bring it back to a fresh start.
        PinCodeInformationManager::resetProcessState();
        registerAccountScenes();
        // The PIN lock's hooks as the start-up installs them (the container's fixture stands in for them).
        const auto started = applicationHooks().shell;
        // A reference to the installed hooks, not a copy: the five assignments take effect at
        // once, and the fixture's other hooks stay as they are.
        auto& hooks = ShellHooks::installed();
        hooks.refreshPinProtection = started.refreshPinProtection;
        hooks.pinLockDue = started.pinLockDue;
        hooks.pinProtectionOn = started.pinProtectionOn;
        hooks.notePinActivation = started.notePinActivation;
        hooks.resetPinTimer = started.resetPinTimer;
        // The backend's side of the PIN: the registered digest, a fixed challenge, the answer checked.
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            const std::string path = request.url.path();
            if (path == "/Vello/credentials") {
                auto body = base::Json::parse(request.body.view());
                auto secret = body->dictionary().get("secret");
                // The secret is base64 inside percent-encoding, so the percent layer comes off
                // first. A null secret empties the digest, and from then on every authenticate
                // request gets the 404 below.
                digest = secret.isNull()
                             ? std::nullopt
                             : base::Crypto::base64Decode(*base::percentDecodeBytes(secret.stringValue()));
                return support::FakeTransport::answer(200, "ok");
            }
            if (path.rfind("/Vello/authenticate/", 0) != 0) return support::FakeTransport::answer(200, "[]");
            if (!digest) return support::FakeTransport::answer(404, "No PIN registered");
            // The challenge is the same 32 bytes each time, so the answer can be checked below
            // without remembering what was sent.
            if (path.find("/challenge/") != std::string::npos)
                return support::FakeTransport::answer(200, base::Crypto::base64Encode(std::string(32, 'c')));
            // The last path segment is cut off before it is percent-decoded: base64 may contain a
            // slash, which must still be encoded here or the cut would fall inside the answer.
            auto answer =
                base::Crypto::base64Decode(*base::percentDecodeBytes(path.substr(path.rfind('/') + 1)));
            bool right = answer && answer->size() == 32;
            // The right answer is challenge XOR digest, byte by byte: a digest byte of 0x01
            // expects 'c' ^ 0x01 = 0x62. The size check above keeps the index inside the answer,
            // and the first mismatch ends the loop.
            for (std::size_t i = 0; right && i < 32; ++i)
                right = answer->bytes()[i] == ('c' ^ digest->bytes()[i]);
            return support::FakeTransport::answer(200, right ? "true" : "false");
        });
    }
    void TearDown() override {
        WheelsMenuTest::TearDown();
        LoginController::controller().reset();
        BackendURL::load("");
        // Released last, so that a request sent by the steps above still meets the fake transport.
        installation_.reset();
    }
    static void post(const char* name) { base::NotificationCenter::defaultCenter().post(name); }
    void typePin(PinCodeBaseViewController& screen, int pin) {
        // Button 10 is the zero key. The number is turned into text without leading zeros, so a
        // PIN must have six significant digits to fill the pad; 42 would press two keys only.
        for (char c : std::to_string(pin)) screen.digitButtonPressed(c == '0' ? 10 : c - '0');
        finishAnimations();
    }
    std::shared_ptr<PinCodeProtectViewController> lockOnScreen() {
        // Null both when nothing is presented and when some other screen is; a test that wants the
        // page bare has to ask for presentedViewController() itself.
        return std::dynamic_pointer_cast<PinCodeProtectViewController>(page->presentedViewController());
    }

    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    // Empty means that no PIN is registered, which the responder answers with 404.
    std::optional<base::Data> digest;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(PinLifecycleTest, APinSetIsAskedAfterFiveMinutesInTheBackground) {
    auto& menu = start();
    post(views::AppNotification::DidBecomeActive);  // the launch: no PIN yet, nothing to ask
    finishAnimations();
    EXPECT_FALSE(page->presentedViewController());

    // The PIN is set from the account screen.
    auto account = std::dynamic_pointer_cast<AccountV2ViewController>(
        views::Storyboard(AccountV2ViewController::StoryboardName).instantiateInitial());
    page->present(account, false);
    finishAnimations();
    account->pinCodeButtonPressed();
    finishAnimations();
    auto configure =
        std::dynamic_pointer_cast<PinCodeConfigureViewController>(account->presentedViewController());
    ASSERT_TRUE(configure);
    // Once to choose the PIN and once to confirm it; only the matching second entry registers it.
    typePin(*configure, 123456);
    typePin(*configure, 123456);
    finishAnimations();
    EXPECT_TRUE(account->pinCodeLockOn());
    EXPECT_EQ(digest, PinCodeInformationManager::hashPinCode(123456));
    // The account screen has to go first, because lockOnScreen() looks at what the page itself
    // presents.
    page->dismiss(false);
    finishAnimations();

    // 299 s minimised: not asked.
    post(views::AppNotification::DidEnterBackground);
    advance(299);
    post(views::AppNotification::DidBecomeActive);
    finishAnimations();
    EXPECT_FALSE(lockOnScreen());

    // 300 s minimised: asked, and a slow sign-in does not let the lock pass.
    post(views::AppNotification::DidEnterBackground);
    advance(300);
    // Set before the activation, so the lock falls due while the sign-in is still open. It may
    // then appear only after the state changes and checkLoginStatus() runs.
    Session::current().setLoginState(Session::NoAnswerYet);
    post(views::AppNotification::DidBecomeActive);
    advance(10);
    EXPECT_FALSE(lockOnScreen());
    Session::current().setLoginState(Session::AccountAttached);
    menu.checkLoginStatus();
    finishAnimations();
    auto lock = lockOnScreen();
    ASSERT_TRUE(lock);
    post(views::AppNotification::DidBecomeActive);  // asked again while it is up: no second lock
    finishAnimations();
    // The same object, not merely another lock: a second one would have thrown away the digits
    // typed so far.
    EXPECT_EQ(lockOnScreen(), lock);

    typePin(*lock, 654321);
    EXPECT_EQ(lockOnScreen(), lock);
    typePin(*lock, 123456);
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey(PinCodeInformationManager::ForcedKey));
}

}  // namespace
}  // namespace murvel::test
