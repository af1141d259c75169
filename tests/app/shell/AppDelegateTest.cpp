// The application delegate: launch order, URL hand-off, the reveal-width correction, the push token and its
// resend rules, remote notifications; and the whole controller tree in the headless desktop window.
#include <gtest/gtest.h>

#include "views/NavigationBar.h"

#include <algorithm>
#include <filesystem>

#include "AppDelegate.h"
#include "ApplicationHooks.h"
#include "LoginController.h"
#include "Providers/ProvidersManager.h"
#include "ShellFixture.h"
#include "Vello/BackendURL.h"
#include "Vello/CredentialsHelper.h"
#include "Vello/ErrorReporter.h"
#include "Vello/VelloPoster.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "device/Device.h"
#include "model/CheckPointSupervisor.h"
#include "model/ProviderType.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/DemoController.h"
#include "shell/FingerWindow.h"
#include "shell/LaunchScreenExtender.h"
#include "shell/LaunchView.h"
#include "shell/MenuViewController.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "support/FakeTransport.h"
#include "support/TempAppFolder.h"
#include "support/TestPictures.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/ICloudCredentialsViewController.h"
#include "views/ApplicationMain.h"
#include "views/Renderer.h"
#include "views/Screen.h"
#ifdef MURVEL_WINDOW_HOST
#include <SDL.h>

#include "views/WindowHost.h"
#endif

namespace murvel::test {
namespace {

// Runs a fresh AppDelegate against a fake transport. Much of what it touches lives in shared
// objects, so SetUp and TearDown both reset them, and a test neither inherits state nor leaves any
// behind. Some tests go through views::ApplicationLaunch; others skip the launch and reach the
// delegate through RemoteNotifications or the notification center.
class AppDelegateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // installation_ keeps the fake in place as the default transport until TearDown releases
        // it.
        installation_ = fake->installAsDefault();
        // Any request without a scripted answer fails with a 503.
        fake->setFallback(support::FakeTransport::answer(503));
        fake->respond("POST", "/Vello/credentials", 200, "ok", {}, true);
        BackendURL::load("https://a.example:8443/Vello/");
        device::Device::setIdentifierForVendorForTesting(std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        LoginController::controller().reset();
        ErrorReporter::setObserver([](const ErrorReporter::Report&) {});
        device::AnalyticsClient::clearRecordedCalls();
        device::RemoteNotifications::shared().reset();
        LaunchScreenExtender::getSingletonInstance().resetForTesting();
        CheckPointSupervisor::getSingletonInstance().reset();
        // Created only after the shared objects have been reset, so it cannot pick up a session or
        // token state from an earlier test.
        delegate = std::make_shared<AppDelegate>();
        // Lets tokens and remote notifications reach the delegate in tests that never launch the
        // application.
        device::RemoteNotifications::shared().setDelegate(delegate);
    }
    void TearDown() override {
        // The delegate goes first, so it is no longer there to react while the objects it works
        // with are reset.
        delegate.reset();
        // A test that stops early at an ASSERT may leave demo mode on, which would block the posts
        // of later tests.
        DemoController::getSingletonInstance().setDemoMode(false);
        LaunchScreenExtender::getSingletonInstance().resetForTesting();
        device::RemoteNotifications::shared().reset();
        LoginController::controller().reset();
        CheckPointSupervisor::getSingletonInstance().reset();
        ErrorReporter::setObserver(nullptr);
        device::Device::resetIdentifierForVendorForTesting();
        BackendURL::load("");
        installation_.reset();
        ShellTest::TearDown();
    }
    // Gives one entry for each recorded post. A body that is not a JSON object becomes an empty
    // dictionary instead of being skipped, so the size is always the number of posts.
    std::vector<base::Dictionary> credentialPosts() {
        std::vector<base::Dictionary> bodies;
        for (const auto& request : fake->requests("POST", "/Vello/credentials")) {
            auto value = base::Json::parse(request.body);
            bodies.push_back(value && value->isDictionary() ? value->dictionary() : base::Dictionary());
        }
        return bodies;
    }
    // Gives the application a user and a session. Tests that need the delegate to hear
    // "UpdatedSession" or "UpdatedCredentials" post those themselves.
    void signedIn() {
        CredentialsHelper::updateOrAddCredentialsWithUserid("U-1", nullptr, nullptr);
        LoginController::controller().setSessionId(std::string("S-1"));
    }

    // Declared first, so the folder is there before the other members are built and is removed
    // after they are destroyed.
    support::TempAppFolderScope folder;
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::shared_ptr<AppDelegate> delegate;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(AppDelegateTest, LaunchWiresTheServicesInOrder) {
    std::vector<std::string> steps;
    // The observer runs after the work of the step it names: at the fourth call, "analytics", the
    // start has already been recorded. It checks that analytics starts neither before its own step
    // nor after it, and that the login controller follows one step later.
    delegate->launchStepObserver = [&](const char* step) {
        steps.push_back(step);
        // The recorded calls were cleared in SetUp, so a "start" found here belongs to this
        // launch.
        bool analyticsStarted = false;
        for (const auto& call : device::AnalyticsClient::recordedCalls())
            analyticsStarted |= call.kind == "start";
        bool loginLaunched = LoginController::controller().isLaunched();
        if (steps.size() == 3) {
            EXPECT_FALSE(analyticsStarted || loginLaunched) << step;
        } else if (steps.size() == 4) {
            EXPECT_TRUE(analyticsStarted && !loginLaunched) << step;
        } else if (steps.size() == 5) {
            EXPECT_TRUE(loginLaunched) << step;
        }
    };
    views::ApplicationLaunch(delegate, "Main");
    EXPECT_EQ(steps, (std::vector<std::string>{"notifications", "appearance", "connectivity", "analytics",
                                               "login", "providers", "presentation", "permission"}));
    std::vector<std::string> unregistered;
    for (const auto& call : device::AnalyticsClient::recordedCalls())
        if (call.kind == "unregisterSuperProperty") unregistered.push_back(call.name);
    // The order is checked as well, since the names are collected in the order of the calls.
    EXPECT_EQ(unregistered, (std::vector<std::string>{"Murvel uuid", "Account uuid", "Device uuid"}));
    EXPECT_FALSE(fake->requests("GET", "/Vello/clientidsandscopes").empty());
    // Before onboarding no notification settings are asked for, so no token can come.
    EXPECT_FALSE(device::RemoteNotifications::shared().requestedSettings());
    EXPECT_TRUE(std::dynamic_pointer_cast<FingerWindow>(delegate->window()));
    // Step 2: bar-button titles in HelveticaNeue 14, white.
    EXPECT_EQ(views::BarButtonItem::appearance().lookup(views::ControlState::Normal),
              (views::TextAttributes{gfx::Font("HelveticaNeue", 14), gfx::Color::white()}));
    // The appearance object is shared, so the attributes set by the launch would otherwise reach
    // the bar buttons of other tests.
    views::BarButtonItem::appearance().clear();
}

TEST_F(AppDelegateTest, AfterOnboardingItAsksForBadgesAndAlertsAndThenForTheToken) {
    // Has to be set before the launch, which decides there whether to ask for notification
    // settings.
    base::UserDefaults::standard().setBool("HasOnboarded", true);
    views::ApplicationLaunch(delegate, "Main");
    auto& remote = device::RemoteNotifications::shared();
    // 5 is 1 + 4, the badge and alert bits without the one for sound.
    EXPECT_EQ(remote.requestedSettings(), 5u);
    // The token is requested only after the user's answer. An answer of None must not lead to a
    // request, while alerts alone, without badges, are enough.
    remote.grantSettings(device::UserNotificationType::None);
    EXPECT_EQ(remote.remoteRegistrationRequests(), 0);
    remote.grantSettings(device::UserNotificationType::Alert);
    EXPECT_EQ(remote.remoteRegistrationRequests(), 1);
}

TEST_F(AppDelegateTest, ActivationOpensBothRearViewsToTheWidthLessTheOverdraw) {
    views::ApplicationLaunch(delegate, "Main");
    auto outer =
        std::dynamic_pointer_cast<PrimaryRevealViewController>(delegate->window()->rootViewController());
    ASSERT_TRUE(outer);
    // The reveal controllers are nested: the outer one's front is the inner one, and the menu is
    // the inner one's rear view.
    auto inner = std::dynamic_pointer_cast<MurvelRevealViewController>(outer->frontViewController());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(std::dynamic_pointer_cast<MenuViewController>(inner->rearViewController()));
    // The two have different classes, so both are cast to their common base to be checked in one
    // loop.
    for (auto* c : {static_cast<KpRevealViewController*>(outer.get()),
                    static_cast<KpRevealViewController*>(inner.get())}) {
        // A negative width is taken off the full width: on a screen 390 wide, the front view moves
        // to 390 - 60 = 330.
        EXPECT_EQ(c->rearViewRevealWidth, -60);
        EXPECT_EQ(c->revealView()->frontLocationForPosition(KpFrontRight), 330);
    }
}

TEST_F(AppDelegateTest, OpenedURLsGoToTheLoginController) {
    const std::pair<const char*, bool> cases[] = {
        {"com.murvel.Murvel://dl/feed", true}, {"other-app://dl/feed", false}, {"not a url", false}};
    // Without a delegate no URL is taken, not even the application's own, so this loop expects
    // false throughout and leaves handled aside.
    for (auto [url, handled] : cases) {
        EXPECT_EQ(views::Application::shared().openIncomingURL(url), false) << "no delegate yet";
    }
    // The launch is skipped here, so the delegate is set directly. From now on only the URL with
    // the application's own scheme is handled; a foreign scheme and a text that is no URL are both
    // refused.
    views::Application::shared().setDelegate(delegate);
    for (auto [url, handled] : cases)
        EXPECT_EQ(views::Application::shared().openIncomingURL(url, "x"), handled) << url;
}

TEST_F(AppDelegateTest, TokenTextIsUpperCaseHexInByteOrder) {
    // 0x0A and 0x00 check that each byte gives two digits. Without the leading zeros the text
    // would be shorter and could no longer be split back into bytes.
    const unsigned char bytes[] = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(AppDelegate::tokenText(base::Data(bytes, 3)), "0AFF00");
    EXPECT_EQ(AppDelegate::tokenText(base::Data()), "");
}

TEST_F(AppDelegateTest, TheTokenIsSentOnceAtOnceThenAgainOnlyAfterUpdatedCredentials) {
    signedIn();
    const unsigned char bytes[] = {0xDE, 0xAD};
    // A session exists already, so the token is posted during this call, without waiting for a
    // notification.
    device::RemoteNotifications::shared().deliverDeviceToken(base::Data(bytes, 2));
    auto posts = credentialPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(*posts[0].getString("deviceToken"), "DEAD");
    EXPECT_EQ(posts[0]["credential_type"].intValue(), 7);
    // Without an account the user uuid is the device user id.
    EXPECT_EQ(*posts[0].getString("uuid"), "U-1");
    EXPECT_EQ(*posts[0].getString("deviceUUID"), "U-1");

    auto& center = base::NotificationCenter::defaultCenter();
    // The token has already been sent, so a new session alone does not send it again.
    center.post("UpdatedSession");
    EXPECT_EQ(credentialPosts().size(), 1u);
    // Each "UpdatedCredentials" sends the token once more, even though it has not changed: two
    // notifications take the count from 1 to 3.
    center.post("UpdatedCredentials");
    center.post("UpdatedCredentials");
    EXPECT_EQ(credentialPosts().size(), 3u);
    runUntilIdle();
}

TEST_F(AppDelegateTest, ATokenBeforeAnySessionAsksForASignInAndIsSentAfterIt) {
    int invalid = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        "InvalidSession", nullptr, [&](const base::Notification&) { ++invalid; });
    const unsigned char bytes[] = {0x01};
    // There is no session yet. The delegate keeps the token text, asks for a sign-in through
    // "InvalidSession" and posts nothing.
    device::RemoteNotifications::shared().deliverDeviceToken(base::Data(bytes, 1));
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(delegate->pushNotificationTokenString, "01");
    EXPECT_TRUE(credentialPosts().empty());
    signedIn();
    // The first "UpdatedSession" sends the waiting token; the second finds nothing left to send,
    // so the count stays at 1.
    base::NotificationCenter::defaultCenter().post("UpdatedSession");
    base::NotificationCenter::defaultCenter().post("UpdatedSession");
    EXPECT_EQ(credentialPosts().size(), 1u);
    runUntilIdle();
}

TEST_F(AppDelegateTest, InDemoModeThePushTokenIsNeverPosted) {
    signedIn();
    auto& demo = DemoController::getSingletonInstance();
    demo.setDemoMode(true);
    std::vector<bool> results;
    const unsigned char bytes[] = {0xBE, 0xEF};
    device::RemoteNotifications::shared().deliverDeviceToken(base::Data(bytes, 2));
    // Outside demo mode this notification would send the token again, so both ways of posting it
    // are tried while the mode is on.
    base::NotificationCenter::defaultCenter().post("UpdatedCredentials");
    // This post does not go through the delegate at all. It shows that the poster itself refuses
    // in demo mode, whoever calls it.
    auto refused = VelloPoster::make({"credentials"}, base::Data(std::string("{}")));
    refused->postWithCompletion([&](bool ok, const std::optional<base::Data>& answer) {
        // The entry is false only if the post failed and brought no data. Expecting exactly one
        // false also checks that the completion runs, and runs just once.
        results.push_back(ok || answer.has_value());
    });
    runUntilIdle();
    EXPECT_TRUE(credentialPosts().empty());
    EXPECT_EQ(results, std::vector<bool>{false});

    // Back on the own account, the next "UpdatedCredentials" registers the token there.
    demo.setDemoMode(false);
    // The token was kept while demo mode was on, so it need not be delivered again.
    base::NotificationCenter::defaultCenter().post("UpdatedCredentials");
    auto posts = credentialPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(*posts[0].getString("deviceToken"), "BEEF");
    runUntilIdle();
}

TEST_F(AppDelegateTest, RemoteNotificationsAreHandedOnAndAnsweredWithNoData) {
    std::vector<std::string> seen;
    delegate->remoteNotificationHandler = [&](const base::Dictionary& p) {
        seen.push_back(*p.getString("message_type"));
    };
    // Empty until the completion is called, so the comparison below also proves that the delegate
    // answered.
    std::optional<device::BackgroundFetchResult> result;
    device::RemoteNotifications::shared().deliverRemoteNotification(
        base::Dictionary{{"message_type", "news"}}, [&](device::BackgroundFetchResult r) { result = r; });
    EXPECT_EQ(seen, std::vector<std::string>{"news"});
    EXPECT_EQ(result, device::BackgroundFetchResult::NoData);
}

// A fresh start: the launch screen covers the root container from the first frame until the splash time,
// the sign-in, the preferences and the first primary view are there; then the start view shows.
TEST_F(AppDelegateTest, TheLaunchScreenShowsFirstThenGivesWayToTheStartView) {
    base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");  // onboarding is behind us
    // The hooks have to be in place before the launch builds the controllers.
    installHooks(applicationHooks());
    // With manual delivery, requests stay open instead of failing, so start-up goes on only
    // through the checkpoints the test sets.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);  // the backend stays silent
    views::ApplicationLaunch(delegate, "Main");
    auto window = delegate->window();
    // The way down to the container: the window's root is the outer reveal controller, its front
    // is the inner one, and that one's front is the window controller, whose wheels menu holds the
    // primary views.
    auto outer = std::dynamic_pointer_cast<KpRevealViewController>(window->rootViewController());
    auto inner = std::dynamic_pointer_cast<MurvelRevealViewController>(outer->frontViewController());
    auto front = std::dynamic_pointer_cast<WindowController>(inner->frontViewController());
    ASSERT_TRUE(front);
    auto container = front->wheelsMenu();
    auto launch = LaunchScreenExtender::getSingletonInstance().launchView();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->superview(), container->view());
    // The swipe is switched off while the launch screen is up, so the menu cannot be pulled open
    // beneath it.
    EXPECT_TRUE(KpRevealViewController::swipeToOpenGestureIgnored());
    advance(0.5);
    // A picture is written only when keptPicture() gives a path. It is for looking at; no check
    // depends on it.
    if (auto path = support::keptPicture("shell", "launch-first.png"))
        views::Renderer::renderToPNG(*window, *path, 2);
    // The logo's pink heart sits in the middle of the screen.
    auto frame = views::Renderer::snapshot(*window, 1, true);
    // At scale 1 a point is a pixel, so the logo's position in the window can be used directly as
    // a pixel index.
    ASSERT_TRUE(frame);
    // Converting to nullptr gives window coordinates, the ones the snapshot uses.
    gfx::Point logo =
        launch->logoImageView()->convertPointTo(launch->logoImageView()->bounds().center(), nullptr);
    auto pixel = frame->pixelAt(static_cast<int>(logo.x), static_cast<int>(logo.y));
    EXPECT_GT(pixel.red, 0.7);
    EXPECT_LT(pixel.green, 0.4);

    // Two of the conditions are met by hand. The clock stands at 0.5 seconds here; at 1.5 the
    // splash time still holds the launch screen, and at 1.9 it is over and the start view has been
    // chosen.
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    checkpoints.setCheckPointReached("loginDone");
    checkpoints.setCheckPointReached("preferencesLoaded");
    advance(1.0);
    EXPECT_EQ(launch->superview(), container->view()) << "the splash time is not over";
    advance(0.4);
    ASSERT_TRUE(container->activeViewController());
    EXPECT_EQ(container->currentPrimaryViewId(), "topics");
    // The topics view reports that it has loaded once its topics are there; the silent backend sends none.
    checkpoints.setCheckPointReached("primaryViewLoaded");
    advance(0.4);
    // The test still holds the launch view through launch, so it can see that the view has left
    // its container even after the extender has let go of it.
    EXPECT_EQ(launch->superview(), nullptr);
    EXPECT_EQ(LaunchScreenExtender::getSingletonInstance().launchView(), nullptr);
    EXPECT_FALSE(KpRevealViewController::swipeToOpenGestureIgnored());
    if (auto path = support::keptPicture("shell", "launch-gone.png"))
        views::Renderer::renderToPNG(*window, *path, 2);
}

// An attach of a mail or an iCloud account opens its credentials dialog over the running application.
TEST_F(AppDelegateTest, AnAttachOpensTheMailAndICloudDialogsOverTheRunningApplication) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);  // the backend stays silent
    views::ApplicationLaunch(delegate, "Main");
    // With a silent backend the launch screen would stay, so it is taken away before any dialog is
    // opened.
    LaunchScreenExtender::getSingletonInstance().detach();
    advance(0.4);
    auto root = delegate->window()->rootViewController();
    // Follows the chain of presented controllers from the root to its end. It is walked anew at
    // each call, because every dialog changes the chain.
    auto topmost = [&] {
        auto top = root;
        while (top->presentedViewController()) top = top->presentedViewController();
        return top;
    };
    auto manager = ProvidersManager::make();
    // Only the credential type varies between the two calls; the id and the name stay the same.
    // The dialog must therefore be chosen by that type: 4 opens the mail dialog, 5 the iCloud one.
    auto type = [](int credentialType) {
        return ProviderType(
            base::Dictionary{{"id", 30}, {"displayName", "Mail"}, {"credentialType", credentialType}});
    };

    manager->addCredentialsForProviderType(type(4));
    advance(0.5);
    auto mail = std::dynamic_pointer_cast<EMailCredentialsViewController>(topmost());
    ASSERT_TRUE(mail) << "the mail dialog is on top";
    // Being presented is not enough: the view also has to be attached to a window.
    EXPECT_TRUE(mail->view()->window());
    // Closed before the next attach, so that the iCloud dialog opens over the application and not
    // over this one.
    mail->dismiss(false);
    advance(0.5);

    manager->addCredentialsForProviderType(type(5));
    advance(0.5);
    auto icloud = std::dynamic_pointer_cast<ICloudCredentialsViewController>(topmost());
    ASSERT_TRUE(icloud) << "the iCloud dialog is on top";
    EXPECT_TRUE(icloud->view()->window());
    if (auto path = support::keptPicture("shell", "attach-icloud.png"))
        views::Renderer::renderToPNG(*delegate->window(), *path, 2);
    icloud->dismiss(false);
    advance(0.5);
}

#ifdef MURVEL_WINDOW_HOST
// The whole tree in the desktop window on SDL's dummy driver: the burger opens the menu, a drag closes it,
// also over the feed, whose list scrolls only up and down.
TEST_F(AppDelegateTest, TheBurgerOpensTheMenuAndADragClosesIt) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);  // the backend stays silent
    views::ApplicationLaunch(delegate, "Main");
    auto window = delegate->window();
    // SDL reads this hint when it starts, so it has to be set before the host is created. The test
    // process then keeps its own handling of interrupts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    views::WindowHost::Options options;
    // The dummy driver needs no display, so the test also runs on a machine without one.
    options.videoDriver = "dummy";
    views::WindowHost host(window, options);
    // Starting SDL may queue events of its own. They are dropped, so that only the events pushed
    // below are handled.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Builds a mouse event and queues it; nothing handles it until turn() runs. A motion event
    // carries the left button in its state, which makes it a drag and not a hover. The ASSERT
    // leaves only this lambda, not the test, and expects 1 because SDL_PushEvent returns 0 for a
    // filtered event and a negative number on failure.
    auto push = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // The clock moves first and the queued input is handled afterwards, so an event pushed before
    // turn() is seen at the new time.
    auto turn = [&](double seconds) {
        advance(seconds);
        host.processEvents();
    };
    // With the backend silent start-up never ends: take the launch screen away by hand.
    LaunchScreenExtender::getSingletonInstance().detach();
    auto outer = std::dynamic_pointer_cast<KpRevealViewController>(window->rootViewController());
    auto inner = std::dynamic_pointer_cast<MurvelRevealViewController>(outer->frontViewController());
    auto front = std::dynamic_pointer_cast<WindowController>(inner->frontViewController());
    auto menu = std::dynamic_pointer_cast<MenuViewController>(inner->rearViewController());
    ASSERT_TRUE(front && menu);
    turn(0.4);  // the launch screen has faded
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    checkpoints.setCheckPointReached("loginDone");
    checkpoints.setCheckPointReached("preferencesLoaded");
    turn(2.0);
    // The feed is chosen because its list has a scrolling gesture of its own, which must not
    // swallow the sideways drag further down.
    front->wheelsMenu()->switchToStartViewWithId("feed");
    turn(0.5);
    ASSERT_EQ(front->wheelsMenu()->currentPrimaryViewId(), "feed");
    if (auto path = support::keptPicture("shell", "menu-closed.png"))
        views::Renderer::renderToPNG(*window, *path, 2);

    // Measured once, while the menu is closed. The button moves along with the front view, so this
    // point is valid only for taps in the closed state.
    gfx::Point burger =
        front->burgerButton()->convertPointTo(front->burgerButton()->bounds().center(), nullptr);
    auto tapBurger = [&] {
        push(SDL_MOUSEBUTTONDOWN, static_cast<int>(burger.x), static_cast<int>(burger.y));
        turn(0.05);
        push(SDL_MOUSEBUTTONUP, static_cast<int>(burger.x), static_cast<int>(burger.y));
        turn(0.05);
    };
    tapBurger();  // the feed's first hint takes the first tap
    turn(0.6);
    tapBurger();
    // The position changes as soon as the tap is handled. The flags of the menu and the button are
    // read only after the slide has had time to end.
    EXPECT_EQ(inner->frontViewPosition(), KpFrontRight);
    turn(0.6);
    EXPECT_TRUE(menu->sideMenuOpen);
    EXPECT_TRUE(front->burgerButton()->currentStateOpen);
    if (auto path = support::keptPicture("shell", "menu-open.png"))
        views::Renderer::renderToPNG(*window, *path, 2);

    // With the menu open, the front view begins at x = 330. The press at 360 therefore lands on
    // the strip of the feed that is still visible.
    push(SDL_MOUSEBUTTONDOWN, 360, 400);
    turn(1.0 / 60);
    // Moves 20 points in each frame of 1/60 second, as a real drag would, instead of one jump. The
    // drag is split in two only so that a picture can be taken halfway.
    for (int x = 340; x >= 200; x -= 20) {
        push(SDL_MOUSEMOTION, x, 400);
        turn(1.0 / 60);
    }
    if (auto path = support::keptPicture("shell", "menu-mid-drag.png"))
        views::Renderer::renderToPNG(*window, *path, 2);
    // Goes on to x = 40, which makes 320 points in all and brings the front view almost back to
    // the left edge.
    for (int x = 180; x >= 40; x -= 20) {
        push(SDL_MOUSEMOTION, x, 400);
        turn(1.0 / 60);
    }
    // The pointer rests before the button is released, so the drag does not end with the speed of
    // a flick.
    turn(0.3);
    push(SDL_MOUSEBUTTONUP, 40, 400);
    turn(0.05);
    // As with opening, the position is final at once, and the two flags follow after the slide.
    EXPECT_EQ(inner->frontViewPosition(), KpFrontHome);
    turn(0.6);
    EXPECT_FALSE(menu->sideMenuOpen);
    EXPECT_FALSE(front->burgerButton()->currentStateOpen);
}
#endif

}  // namespace
}  // namespace murvel::test
