// The backend's messages against the local backend over TLS: the oldest unread message shows as a banner, a
// tap marks it read on the backend, and the next one follows; a message without in-app texts is marked read
// without a banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "LocalBackendTest.h"
#include "LoginController.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "shell/FloatingNotificationView.h"
#include "shell/NotificationManager.h"
#include "views/AppNotification.h"

namespace murvel {
namespace {

class MessagesIntegrationTest : public LocalBackendTest {
protected:
    MessagesIntegrationTest() : LocalBackendTest(Archive::Empty) {}
    void prepare(backend::Service& service) override {
        accountId = service.commands().createAccount("ann@murvel.local", "a-password").value_or("");
        // Before the service answers anything: three messages, the one in the middle the oldest.
        service.archive().db().exec(
            "INSERT INTO messages(message_type, created, read_at, parameters) VALUES"
            "('providerfailed', 300, NULL, '{\"displayName\":\"Dropbox\"}'),"
            "('alldata', 100, NULL, '{\"count\":42}'),"
            "('welcome', 200, NULL, '{}')");
    }
    void TearDown() override {
        manager.reset();
        LocalBackendTest::TearDown();
    }

    std::string bannerTitle() const {
        auto banner = manager->privateNotificationView();
        return banner ? banner->titleLabel->text() : std::string();
    }
    bool waitForBanner(const std::string& title) {
        return base::RunLoop::main().runUntil([&] { return bannerTitle() == title || hasReports(); }, 30) &&
               bannerTitle() == title;
    }
    int unreadOnBackend() {
        auto st = service().archive().db().prepare("SELECT COUNT(*) FROM messages WHERE read_at IS NULL");
        return st.step() ? static_cast<int>(st.integer(0)) : -1;
    }

    std::string accountId;
    std::shared_ptr<NotificationManager> manager;
};

TEST_F(MessagesIntegrationTest, TheOldestUnreadMessageShowsAndATapMarksItReadOnTheBackend) {
    ASSERT_TRUE(launchAndSignIn()) << (hasReports() ? reports().front() : "no answer");
    auto& login = LoginController::controller();
    // The account signs in under its name, as after logging in on the log-in page.
    int before = sessionNotes.load();
    login.loginWithRegisteredId(base::Data(accountId), "ann@murvel.local", std::nullopt);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            return (sessionNotes.load() > before && login.username() == "ann@murvel.local") || hasReports();
        },
        30));
    ASSERT_FALSE(hasReports()) << reports()[0];

    manager = NotificationManager::make();
    auto host = views::View::create({0, 0, 390, 844});
    manager->registerForNotificationDestination(host);
    manager->checkForNotificationsAndPresentFirst();
    ASSERT_TRUE(waitForBanner("Your content is in place!")) << (hasReports() ? reports()[0] : "");
    EXPECT_EQ(manager->privateNotificationView()->bodyLabel->text(), "42 items collected.");

    // The tap slides it out (0.3 s), marks it read and checks again: "welcome" has no texts and is marked
    // read silently; the next check waits for the next activation, where the failed provider shows.
    auto banner = manager->privateNotificationView();
    banner->viewTapped(banner.get());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return unreadOnBackend() == 1 || hasReports(); }, 30));
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    ASSERT_TRUE(waitForBanner("Dropbox is not syncing!")) << (hasReports() ? reports()[0] : "");
    EXPECT_EQ(unreadOnBackend(), 1);
    EXPECT_FALSE(hasReports());
}

}  // namespace
}  // namespace murvel
