// The connectivity and cancelled-request banners on the manual clock: shown, faded, taken out, and never
// both.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppDelegate.h"
#include "LoginController.h"
#include "ShellFixture.h"
#include "Vello/BackendURL.h"
#include "base/NotificationCenter.h"
#include "device/RemoteNotifications.h"
#include "net/Reachability.h"
#include "services/ConnectivityManager.h"
#include "shell/StatusBannerViewController.h"
#include "support/FakeTransport.h"
#include "support/TempAppFolder.h"
#include "support/TestPictures.h"
#include "views/ApplicationMain.h"
#include "views/Label.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

// Launches the application over a fake transport, changes reachability or posts a cancelled
// request, and follows the resulting banner in the root view on the manual clock. The delegate
// holds each banner in a pointer that stays set while the banner exists, even after it has faded.
// Reachability and the cancelled flag live in a shared manager that outlasts a test, so both setup
// and teardown put them back. A separate test checks how RTF is reduced to plain text.
class StatusBannersTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installation_ = fake->installAsDefault();
        fake->setDelivery(support::FakeTransport::Delivery::Manual);
        BackendURL::load("https://a.example:8443/Vello/");
        LoginController::controller().reset();
        device::RemoteNotifications::shared().reset();
        auto& connectivity = ConnectivityManager::manager();
        connectivity.setup();
        // Both conditions are cleared before the launch, so that a state left in the manager
        // cannot put up a banner at the start.
        reach(true);
        clearCancelled();
        delegate = std::make_shared<AppDelegate>();
        views::ApplicationLaunch(delegate, "Main");
        // Runs what is due now without moving the time on.
        advance(0);
    }
    void TearDown() override {
        reach(true);
        clearCancelled();
        delegate.reset();
        device::RemoteNotifications::shared().reset();
        LoginController::controller().reset();
        BackendURL::load("");
        installation_.reset();
        ShellTest::TearDown();
    }
    static void reach(bool reachable) {
        auto& connectivity = ConnectivityManager::manager();
        // Sets the flags on the manager directly, so no real network is consulted; 0 means that no
        // flag is set and the host counts as away.
        connectivity.setReachabilityForTarget(connectivity.reachabilityTarget().get(),
                                              reachable ? net::Reachability::Reachable : 0);
    }
    static void cancel() { base::NotificationCenter::defaultCenter().post("ConnectivityBackendCancelled"); }
    // The cancelled flag clears itself 60 s after it was set.
    static void clearCancelled() {
        // Moves the clock only if the flag is set, so a test without a cancelled request does not
        // spend the 60 s.
        if (ConnectivityManager::manager().backendDidCancelRequest()) advance(60);
    }
    std::shared_ptr<views::View> container() { return delegate->rootViewController()->view(); }
    // The order of the checks matters: a null banner ends it first, and view() is asked for only
    // once the view is loaded.
    static bool inContainer(const std::shared_ptr<views::ViewController>& banner) {
        return banner && banner->isViewLoaded() && banner->view()->superview();
    }
    // The label has an alpha of its own, apart from the banner view's: a fade is read here, while
    // hiding the whole banner shows in the view's alpha.
    static double labelAlpha(const std::shared_ptr<views::ViewController>& banner) {
        return banner->view()->viewWithTag(StatusBannerViewController::TextTag)->alpha();
    }

    // Declared first among these members and therefore destroyed last, so the folder outlives the
    // transport and the delegate.
    support::TempAppFolderScope folder;
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::shared_ptr<AppDelegate> delegate;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(StatusBannersTest, TheConnectivityBannerGrowsInFadesAfterFifteenSecondsAndLeavesWhenTheHostIsBack) {
    reach(false);
    advance(0.4);
    // This copy keeps the banner alive after the delegate lets go of it, so its removal from the
    // container can still be checked.
    auto banner = delegate->connectivityViewController;
    ASSERT_TRUE(inContainer(banner));
    auto frame = banner->view()->frame();
    // In a container 390 wide this makes 312, centred with 39 free on either side.
    EXPECT_DOUBLE_EQ(frame.width(), container()->bounds().width() * 0.8);
    EXPECT_DOUBLE_EQ(frame.midX(), container()->bounds().midX());
    EXPECT_DOUBLE_EQ(banner->view()->alpha(), 1);
    auto label = std::dynamic_pointer_cast<views::Label>(
        banner->view()->viewWithTag(StatusBannerViewController::TextTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Murvel cannot reach its server.\nPull down to try again.");
    // It tells, and takes nothing: a touch on it reaches the screen below.
    auto hit = container()->hitTest(frame.center(), nullptr);
    EXPECT_TRUE(hit && !hit->isDescendantOf(banner->view().get()));
    if (auto path = support::keptPicture("shell3", "connectivity-banner.png"))
        views::Renderer::renderToPNG(*delegate->window(), *path, 3);

    // 0.4 + 15.4 = 15.8 s since the outage: past the fifteen seconds, with time for the fade to
    // finish.
    advance(15.4);
    // Faded: collapsed, its text hidden, still in the container and still counted as existing.
    EXPECT_EQ(delegate->connectivityViewController, banner);
    EXPECT_TRUE(inContainer(banner));
    EXPECT_DOUBLE_EQ(banner->view()->frame().width(), 0);
    EXPECT_DOUBLE_EQ(labelAlpha(banner), 0);

    reach(true);
    advance(0.4);
    EXPECT_FALSE(delegate->connectivityViewController);
    EXPECT_FALSE(inContainer(banner));
}

TEST_F(StatusBannersTest, AShortOutageTakesTheBannerOutBeforeAnyFade) {
    reach(false);
    advance(5);
    auto banner = delegate->connectivityViewController;
    ASSERT_TRUE(inContainer(banner));
    reach(true);
    advance(0.4);
    EXPECT_FALSE(inContainer(banner));
    advance(20);  // the pending fade finds the banner gone
    EXPECT_FALSE(delegate->connectivityViewController);
}

TEST_F(StatusBannersTest, ACancelledRequestShowsItsBannerForTwoSecondsUntilTheFlagClears) {
    cancel();
    advance(0.4);
    auto banner = delegate->backendViewController;
    ASSERT_TRUE(inContainer(banner));
    EXPECT_DOUBLE_EQ(labelAlpha(banner), 1);
    if (auto path = support::keptPicture("shell3", "cancelled-banner.png"))
        views::Renderer::renderToPNG(*delegate->window(), *path, 3);
    // 2.8 s after the request: the two seconds are over and the text has faded, but the banner
    // stays in place until the flag clears.
    advance(2.4);
    EXPECT_DOUBLE_EQ(labelAlpha(banner), 0);
    EXPECT_TRUE(inContainer(banner));
    // The clock reaches 62.8 s, which is past the flag's 60 s and leaves time for the banner to be
    // taken out.
    advance(60);
    EXPECT_FALSE(delegate->backendViewController);
    EXPECT_FALSE(inContainer(banner));
}

TEST_F(StatusBannersTest, TheTwoBannersNeverShowTogether) {
    // A cancelled request while the connectivity banner exists, shown or faded, shows nothing.
    for (double wait : {0.4, 16.0}) {
        reach(false);
        advance(wait);
        cancel();
        advance(0.4);
        EXPECT_FALSE(delegate->backendViewController) << wait;
        // Cleared while the host is still away, so that its return does not find a cancelled
        // request waiting and the next round starts with neither condition.
        clearCancelled();
        reach(true);
        advance(0.4);
    }
    // The connectivity banner hides a shown cancelled-request banner in its own animation.
    cancel();
    advance(0.4);
    auto cancelled = delegate->backendViewController;
    ASSERT_TRUE(cancelled);
    reach(false);
    advance(0.4);
    EXPECT_TRUE(delegate->connectivityViewController);
    EXPECT_DOUBLE_EQ(cancelled->view()->alpha(), 0);
}

TEST(StatusBannerText, RTFBecomesPlainText) {
    // Font and colour tables and groups marked with \* give no text, \par becomes a line break,
    // and escaped braces and backslashes are kept. Of the hex escapes, 41 gives A, while e9,
    // outside ASCII, and the invalid zz are dropped. Input that ends inside a group, on a lone
    // backslash, still yields its text, without the trailing space.
    const std::pair<const char*, const char*> cases[] = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0\green0\blue0;}\f0\fs28 One\par Two})",
         "One\nTwo"},
        {R"({\rtf1{\*\generator x;}Braces \{ and \\ kept})", "Braces { and \\ kept"},
        {R"({\rtf1 caf\'e9 \'41\'zz})", "caf A"},
        {R"({\rtf1 unterminated \)", "unterminated"},
    };
    for (const auto& [rtf, text] : cases)
        EXPECT_EQ(StatusBannerViewController::plainTextOfRTF(rtf), text) << rtf;
}

}  // namespace
}  // namespace murvel::test
