// The account screen as a person reaches it: the side menu's "Account" entry, then the screen's own controls,
// each tapped in the window, to the scenes they open (the set-PIN screen, the check of the current PIN, the
// password reset dialog, the first deletion step).
#include "AccountFixture.h"

#include "ViewControllers/account/AccountDeletion.h"
#include "ViewControllers/account/AccountV2ViewController.h"
#include "ViewControllers/account/PinCodeConfigureViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/account/RequestNewPasswordViewController.h"
#include "ViewControllers/apps/AppsViewController.h"
#include "ViewControllers/pinmarks/PinmarksSetup.h"
#include "ViewControllers/settings/SettingsSetup.h"
#include "app/SideMenuNavigation.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "services/PinCodeInformationManager.h"
#include "shell/DemoController.h"
#include "shell/FloatingNotificationView.h"
#include "shell/NotificationManager.h"
#include "shell/RightRevealButton.h"
#include "shell/WheelsMenuViewController.h"
#include "views/AppNotification.h"
#include "views/NavigationController.h"
#include "views/Switch.h"

namespace murvel::test {
namespace {

class AccountNavigationTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        SideMenuNavigation::answerBackgroundRequests(*fake);
        app.start(window);
        installPinBackend();
    }
    void TearDown() override {
        app.stop();
        AccountFixture::TearDown();
    }
    void tap(const views::View& target) { app.tap(target); }
    static std::shared_ptr<views::Button> buttonTitled(views::View& root, const std::string& title) {
        return SideMenuNavigation::buttonTitled(root, title);
    }
    std::shared_ptr<AccountV2ViewController> openAccount() {
        auto screen = std::dynamic_pointer_cast<AccountV2ViewController>(app.openFromSideMenu("Account"));
        runUntilIdle();
        advance(1);
        return screen;
    }
    // The six digits typed on the screen's own keys.
    void typeOnKeys(PinCodeBaseViewController& screen, int pin) {
        char text[8];
        std::snprintf(text, sizeof text, "%06d", pin);
        for (char c : std::string(text)) {
            const int tag = c == '0' ? 10 : c - '0';
            for (const auto& key : screen.keypadButtons)
                if (key->tag() == tag) tap(*key);
        }
        runUntilIdle();
        advance(2);
        runUntilIdle();
        advance(2);
    }

    bool accountScreenShown() const {
        return std::dynamic_pointer_cast<AccountV2ViewController>(app.outer->rearViewController()) != nullptr;
    }

    SideMenuNavigation app;
};

// Every screen of the side menu closes one way: the cross at the right of its bar, which brings the menu
// back.
TEST_F(AccountNavigationTest, EverySideMenuScreenClosesWithTheCrossOfItsBar) {
    installSettingsScreens();
    installPinmarkScreens();
    // The screens' own requests answered empty: an error alert over a screen would take the tap.
    fake->setFallback(support::FakeTransport::answer(200, "[]"));
    for (const char* entry : {"Account", "Settings", "Apps", "Statistics", "Pinmarks", "Help"}) {
        SCOPED_TRACE(entry);
        auto screen = app.openFromSideMenu(entry);
        ASSERT_TRUE(screen);
        runUntilIdle();
        advance(1);
        std::vector<std::shared_ptr<views::View>> crosses, closeTitled;
        std::function<void(const std::shared_ptr<views::View>&)> walk =
            [&](const std::shared_ptr<views::View>& v) {
                if (std::dynamic_pointer_cast<RightRevealButton>(v)) crosses.push_back(v);
                if (auto b = std::dynamic_pointer_cast<views::Button>(v); b && b->currentTitle() == "Close")
                    closeTitled.push_back(v);
                for (const auto& sub : v->subviews()) walk(sub);
            };
        walk(screen->view());
        ASSERT_EQ(crosses.size(), 1u);
        EXPECT_TRUE(closeTitled.empty());
        // At the bar's right end.
        gfx::Rect at = crosses[0]->convertRectTo(crosses[0]->bounds(), nullptr);
        EXPECT_NEAR(at.maxX(), window->bounds().width(), 1);
        EXPECT_LT(at.minY(), 120);
        tap(*crosses[0]);
        runUntilIdle();
        advance(1);
        EXPECT_EQ(app.outer->frontViewPosition(), KpFrontHome);
        // The menu is open behind it: closed again before the next entry is opened.
        auto inner = std::dynamic_pointer_cast<KpRevealViewController>(app.outer->frontViewController());
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->frontViewPosition(), KpFrontRight);
        inner->revealToggleAnimated(true);
        advance(1);
    }
}

TEST_F(AccountNavigationTest, TheSwitchSetsAPinOnlyThroughTheSetPinScreenAndChangePinReplacesIt) {
    auto screen = openAccount();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->pinCodeSwitch->isOn());

    // On, then the set-PIN screen's cancel: no PIN, the switch back off.
    tap(*screen->pinCodeSwitch);
    auto configure = std::dynamic_pointer_cast<PinCodeConfigureViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(configure);
    auto cancel = buttonTitled(*configure->view(), "Cancel");
    ASSERT_TRUE(cancel);
    tap(*cancel);
    EXPECT_FALSE(screen->presentedOverScreen());
    EXPECT_FALSE(screen->pinCodeSwitch->isOn());
    EXPECT_FALSE(pinDigest);

    // On, and a PIN typed twice: registered, the switch on.
    tap(*screen->pinCodeSwitch);
    configure = std::dynamic_pointer_cast<PinCodeConfigureViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(configure);
    typeOnKeys(*configure, 123456);
    typeOnKeys(*configure, 123456);
    EXPECT_FALSE(screen->presentedOverScreen());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());
    ASSERT_TRUE(pinDigest);
    EXPECT_EQ(*pinDigest, PinCodeInformationManager::hashPinCode(123456));

    // "Change PIN": the current PIN first, then the new one, which replaces it at the backend.
    tap(*screen->changePinButton);
    auto check = std::dynamic_pointer_cast<PinCodeProtectViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isVerification());
    typeOnKeys(*check, 123456);
    configure = std::dynamic_pointer_cast<PinCodeConfigureViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(configure);
    typeOnKeys(*configure, 654321);
    typeOnKeys(*configure, 654321);
    EXPECT_FALSE(screen->presentedOverScreen());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());
    EXPECT_EQ(*pinDigest, PinCodeInformationManager::hashPinCode(654321));

    // A change given up at the set-PIN screen keeps the lock and its PIN.
    tap(*screen->changePinButton);
    check = std::dynamic_pointer_cast<PinCodeProtectViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(check);
    typeOnKeys(*check, 654321);
    configure = std::dynamic_pointer_cast<PinCodeConfigureViewController>(screen->presentedOverScreen());
    ASSERT_TRUE(configure);
    tap(*buttonTitled(*configure->view(), "Cancel"));
    EXPECT_FALSE(screen->presentedOverScreen());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());
    EXPECT_EQ(*pinDigest, PinCodeInformationManager::hashPinCode(654321));
}

TEST_F(AccountNavigationTest, ResetPasswordAndDeleteAccountOpenTheirDialogs) {
    auto screen = openAccount();
    ASSERT_TRUE(screen);

    tap(*screen->resetPasswordButton);
    auto stack = std::dynamic_pointer_cast<views::NavigationController>(screen->presentedOverScreen());
    ASSERT_TRUE(stack);
    EXPECT_TRUE(std::dynamic_pointer_cast<RequestNewPasswordViewController>(stack->topViewController()));
    screen->dismiss(false);
    advance(1);

    tap(*screen->deleteAccountButton);
    stack = std::dynamic_pointer_cast<views::NavigationController>(screen->presentedOverScreen());
    ASSERT_TRUE(stack);
    EXPECT_TRUE(std::dynamic_pointer_cast<DeleteAccountStep1ViewController>(stack->topViewController()));
}

// The account screen left in the background with the lock on: covered at once, locked after five minutes, and
// still there (over the main view, the menus where they were) once the right PIN has opened the lock.
TEST_F(AccountNavigationTest, TheAccountScreenLeftInTheBackgroundComesBackAfterTheUnlock) {
    auto root = WheelsMenuViewController::getSingletonInstance();
    ASSERT_TRUE(root);
    fake->respond("GET", "/Vello/reportevent/", 200, "ok", {}, true);
    registerPinAtBackend(135790);
    base::UserDefaults::standard().setBool(PinCodeInformationManager::ProtectionEnabledKey, true);
    auto screen = openAccount();
    ASSERT_TRUE(screen);
    auto& center = base::NotificationCenter::defaultCenter();

    center.post(views::AppNotification::DidEnterBackground);
    ASSERT_TRUE(root->privacyCover());
    EXPECT_EQ(root->privacyCover()->window(), window.get()) << "the screen was not covered at once";
    advance(300);
    center.post(views::AppNotification::DidBecomeActive);
    runUntilIdle();
    advance(2);
    auto lock = std::dynamic_pointer_cast<PinCodeProtectViewController>(app.outer->presentedViewController());
    ASSERT_TRUE(lock) << "no lock after five minutes in the background";
    EXPECT_FALSE(root->privacyCover());

    typeOnKeys(*lock, 135790);
    EXPECT_FALSE(app.outer->presentedViewController()) << "the right PIN left the lock up";
    EXPECT_EQ(screen, app.outer->rearViewController());
    EXPECT_EQ(app.outer->frontViewPosition(), KpFrontRightFar);
    EXPECT_EQ(screen->view()->window(), window.get()) << "the account screen is gone after the unlock";
}

// What the application's own start-up installs for the root container: the visit report when the application
// becomes active, and demo mode with its indicator.
TEST_F(AccountNavigationTest, TheRootContainerReportsVisitsAndShowsTheDemoLabel) {
    auto root = WheelsMenuViewController::getSingletonInstance();
    ASSERT_TRUE(root);
    fake->respond("GET", "/Vello/reportevent/", 200, "ok", {}, true);
    fake->clearJournal();
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    runUntilIdle();
    auto paths = pathsSent();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "reportevent/sess-1/visited"), paths.end());

    auto label = SideMenuNavigation::labelShowing(*root->view(), "DEMO");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->alpha(), 0);
    auto& demo = DemoController::getSingletonInstance();
    demo.setDemoMode(true);
    root->updateDemoIndicator();
    EXPECT_EQ(label->alpha(), 1);
    demo.leaveDemoMode();  // tells the indicator at once
    EXPECT_EQ(label->alpha(), 0);
    runUntilIdle();
}

// Demo mode: a build without a demo account says so at a tap and sends nothing; leaving demo mode shows the
// person's own PIN lock again as soon as their own account has signed in.
TEST_F(AccountNavigationTest, DemoModeSaysWhenItIsMissingAndLeavingItShowsTheOwnLockAgain) {
    registerPinAtBackend(123456);
    base::Settings::setForTesting({{"demoAccountId", ""}});
    auto& demo = DemoController::getSingletonInstance();
    auto screen = openAccount();
    ASSERT_TRUE(screen);
    fake->clearJournal();
    tap(*screen->demoButton);
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), AccountV2ViewController::DemoUnavailableMessage);
    tap(*buttonTitled(*alert->alertView(), "OK"));
    advance(1);
    EXPECT_FALSE(AlertController::currentAlert());
    EXPECT_FALSE(demo.isDemoMode());
    EXPECT_TRUE(pathsSent().empty());

    // Opened in demo mode, the screen knows nothing of the person's own lock; leaving shows it.
    base::Settings::setForTesting({{"demoAccountId", "0b8f4a52-6a0e-4f55-9d55-3c1d1e0a7c11"}});
    demo.setDemoMode(true);
    screen->viewWillAppear(false);
    screen->setupPinCodeExtraView(false);
    tap(*screen->exitDemoButton);
    alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    tap(*buttonTitled(*alert->alertView(), "YES"));
    runUntilIdle();
    advance(2);
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(demo.isDemoMode());
    EXPECT_TRUE(screen->pinCodeSwitch->isOn());
    base::Settings::reload();
}

// A banner saying that a source of this device stopped syncing sends the person to Apps: its tap goes there.
TEST_F(AccountNavigationTest, TheNotSyncingBannerOpensApps) {
    installSettingsScreens();
    fake->setFallback(support::FakeTransport::answer(200, "[]"));
    auto& notifications = NotificationManager::getSingletonInstance();
    notifications.showPrivateBannerWithData(
        base::Dictionary{{"message_type", "providerfailed"},
                         {"parameters", base::Dictionary{{"displayName", "Mail"}}}},
        1);
    advance(1);
    auto banner = notifications.privateNotificationView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleLabel->text(), "Mail is not syncing!");
    tap(*banner);
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(notifications.privateNotificationView());
    EXPECT_TRUE(std::dynamic_pointer_cast<AppsViewController>(app.outer->rearViewController()));
    EXPECT_EQ(app.outer->frontViewPosition(), KpFrontRightFar);
}

// An installation whose onboarding stopped before the account step keeps no account.
class EarlyOnboardingTest : public AccountFixture {
protected:
    void TearDown() override {
        app.stop();
        OnboardingV3SupervisorViewController::setOnboardStage("onboardingDone");
        AccountFixture::TearDown();
    }
    SideMenuNavigation app;
};

TEST_F(EarlyOnboardingTest, TheStoredCredentialsAreRemovedAtStartUp) {
    ASSERT_TRUE(controller().credentials());
    SideMenuNavigation::answerBackgroundRequests(*fake);
    // The start-up goes on to onboarding; its pages are not what this test looks at.
    views::Storyboard::registerScene("OnboardingV3", "pager",
                                     [] { return std::make_shared<views::ViewController>(); });
    views::Storyboard::setInitialScene("OnboardingV3", "pager");
    app.start(window, "splash");
    runUntilIdle();
    auto credentials = controller().credentials();
    EXPECT_FALSE(credentials && credentials->getString("accountid"));
}

// A drag that starts on an entry of the open side menu and pulls it shut is a drag, not a tap on that entry.
TEST_F(AccountNavigationTest, DraggingTheOpenMenuShutFromAnEntryOpensNothing) {
    auto inner = std::dynamic_pointer_cast<KpRevealViewController>(app.outer->frontViewController());
    ASSERT_TRUE(inner);
    inner->revealToggleAnimated(true);
    advance(1);
    auto entry = buttonTitled(*inner->rearViewController()->view(), "Account");
    ASSERT_TRUE(entry);
    const auto from = entry->convertPointTo(entry->bounds().center(), window.get());
    app.driver.drag(from, {from.x - 150, from.y}, 0.3);
    advance(1);
    EXPECT_FALSE(accountScreenShown());
    EXPECT_NE(app.outer->frontViewPosition(), KpFrontRightFar);
}

}  // namespace
}  // namespace murvel::test
