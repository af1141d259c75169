// A fresh installation signs in against the local backend over TLS, then again after a restart, from its
// keychain item alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/Files.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "LoginController.h"
#include "net/HttpSession.h"
#include "Vello/ErrorReporter.h"
#include "Vello/VelloLogger.h"
#include "Service.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"

namespace murvel {
namespace {

class SignInIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::RunLoop::main().attachToCurrentThread();
        dataDir = folder.root() / "backend";
        std::filesystem::create_directories(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) { reports.push_back(r.message); });
        for (const char* name : {"UpdatedSession", "UpdatedCredentials"})
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification&) { ++sessionNotes; }));
    }
    void TearDown() override {
        tokens.clear();
        LoginController::controller().reset();
        ErrorReporter::setObserver(nullptr);
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service->stop();
    }

    // Launches the controller as a starting application does and waits for its session.
    std::optional<std::string> startAndSignIn() {
        auto& controller = LoginController::controller();
        controller.reset();
        controller.launch();
        int before = sessionNotes.load();
        base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
        base::RunLoop::main().runUntil(
            [&] { return (sessionNotes.load() > before && controller.sessionId()) || !reports.empty(); }, 30);
        return controller.sessionId();
    }

    static std::size_t logCount(const std::string& text) {
        auto log = VelloLogger::currentLog();
        if (!log) return 0;
        auto all = log->get("data").data().toString();
        std::size_t count = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
        return count;
    }
    // Lines reach the file through the log's queue and the main queue: waits until `count` lines hold `text`.
    static std::size_t waitForLog(const std::string& text, std::size_t count) {
        base::RunLoop::main().runUntil([&] { return logCount(text) >= count; }, 10);
        return logCount(text);
    }

    support::TempAppFolderScope folder;
    std::filesystem::path dataDir;
    std::unique_ptr<backend::Service> service;
    std::vector<std::string> reports;
    std::atomic<int> sessionNotes{0};
    std::vector<base::ObserverToken> tokens;
};

TEST_F(SignInIntegrationTest, FreshInstallationThenRestartFromTheKeychainItem) {
    auto first = startAndSignIn();
    ASSERT_TRUE(first) << (reports.empty() ? "no answer" : reports.front());
    EXPECT_EQ(LoginController::controller().getLoginControllerState(), LoginController::NoAccountAttached);
    auto userid = LoginController::controller().userUuid();
    ASSERT_TRUE(userid);
    EXPECT_EQ(waitForLog("/Vello/signin/", 1), 1u);
    EXPECT_EQ(logCount("/Vello/handshake/validate/"), 1u);
    EXPECT_EQ(logCount("/Vello/handshake/acknowledge/"), 1u);

    // A restart: nothing survives but the keychain item (and the files of the app folder).
    auto second = startAndSignIn();
    ASSERT_TRUE(second) << (reports.empty() ? "no answer" : reports.front());
    EXPECT_NE(*second, *first);
    EXPECT_EQ(LoginController::controller().userUuid(), userid);
    EXPECT_EQ(waitForLog("/Vello/signin/", 2), 2u);
    EXPECT_EQ(logCount("/Vello/handshake/validate/"), 1u);
    EXPECT_EQ(logCount(*first), 0u);  // the log holds session ids masked only
    EXPECT_EQ(logCount(*userid), 0u);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace murvel
