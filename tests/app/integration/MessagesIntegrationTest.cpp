// The backend's messages against the local backend over TLS: the oldest unread message shows as a banner, a
// tap marks it read on the backend, and the next one follows; a message without in-app texts is marked read
// without a banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "LoginController.h"
#include "net/HttpSession.h"
#include "Service.h"
#include "shell/FloatingNotificationView.h"
#include "shell/NotificationManager.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "views/AppNotification.h"

namespace murvel {
namespace {

class MessagesIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::RunLoop::main().attachToCurrentThread();
        auto dataDir = folder.root() / "backend";
        std::filesystem::create_directories(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        accountId = service->commands().createAccount("ann@murvel.local", "a-password").value_or("");
        // Before the service answers anything: three messages, the one in the middle the oldest.
        service->archive().db().exec(
            "INSERT INTO messages(message_type, created, read_at, parameters) VALUES"
            "('providerfailed', 300, NULL, '{\"displayName\":\"Dropbox\"}'),"
            "('alldata', 100, NULL, '{\"count\":42}'),"
            "('welcome', 200, NULL, '{}')");
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) { reports.push_back(r.message); });
        for (const char* name : {"UpdatedSession", "UpdatedCredentials"})
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification&) { ++sessionNotes; }));
    }
    void TearDown() override {
        manager.reset();
        tokens.clear();
        LoginController::controller().reset();
        ErrorReporter::setObserver(nullptr);
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service->stop();
    }

    std::string bannerTitle() const {
        auto banner = manager->privateNotificationView();
        return banner ? banner->titleLabel->text() : std::string();
    }
    bool waitForBanner(const std::string& title) {
        return base::RunLoop::main().runUntil([&] { return bannerTitle() == title || !reports.empty(); }, 30) &&
               bannerTitle() == title;
    }
    int unreadOnBackend() {
        auto st = service->archive().db().prepare("SELECT COUNT(*) FROM messages WHERE read_at IS NULL");
        return st.step() ? static_cast<int>(st.integer(0)) : -1;
    }

    support::TempAppFolderScope folder;
    std::unique_ptr<backend::Service> service;
    std::string accountId;
    std::shared_ptr<NotificationManager> manager;
    std::vector<std::string> reports;
    std::atomic<int> sessionNotes{0};
    std::vector<base::ObserverToken> tokens;
};

TEST_F(MessagesIntegrationTest, TheOldestUnreadMessageShowsAndATapMarksItReadOnTheBackend) {
    auto& login = LoginController::controller();
    login.reset();
    login.launch();
    base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return login.sessionId().has_value() || !reports.empty(); }, 30));
    // The account signs in under its name, as after logging in on the log-in page.
    int before = sessionNotes.load();
    login.loginWithRegisteredId(base::Data(accountId), "ann@murvel.local", std::nullopt);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return (sessionNotes.load() > before && login.username() == "ann@murvel.local") || !reports.empty(); }, 30));
    ASSERT_TRUE(reports.empty()) << reports[0];

    manager = NotificationManager::make();
    auto host = views::View::create({0, 0, 390, 844});
    manager->registerForNotificationDestination(host);
    manager->checkForNotificationsAndPresentFirst();
    ASSERT_TRUE(waitForBanner("Your content is in place!")) << (reports.empty() ? "" : reports[0]);
    EXPECT_EQ(manager->privateNotificationView()->bodyLabel->text(), "42 items collected.");

    // The tap slides it out (0.3 s), marks it read and checks again: "welcome" has no texts and is marked
    // read silently; the next check waits for the next activation, where the failed provider shows.
    auto banner = manager->privateNotificationView();
    banner->viewTapped(banner.get());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return unreadOnBackend() == 1 || !reports.empty(); }, 30));
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    ASSERT_TRUE(waitForBanner("Dropbox is not syncing!")) << (reports.empty() ? "" : reports[0]);
    EXPECT_EQ(unreadOnBackend(), 1);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace murvel
