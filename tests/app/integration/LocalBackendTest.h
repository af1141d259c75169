// The fixture of the integration tests: the application's classes against the stand-in backend, in-process
// over TLS. Each test gets
//   - a private application folder (support::TempAppFolderScope);
//   - the backend (support::StandInBackend) on a data folder with a copy of the seeded sample archive or, for
//     a test that fills its own, an empty one; started after prepare() (accounts, rows, forced failures), its
//     CA trusted and its address the backend's; the commands it began counted (commandsBegun());
//   - the error reports collected (reports());
//   - when the test names a device, that device signed in (the handshake, then "signin").
// A suite whose tests only read the sample archive shares one copy, one service and one sign-in
// (Archive::SampleForTheSuite): the service starts with the suite's first test and stops after its last.
// TearDown undoes it in reverse; a test that tears down its own objects first calls it after them.
//
//   class FeedIntegrationTest : public LocalBackendTest {
//   protected:
//       FeedIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-...") {}
//   };
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChangeOf.h"
#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/TemporaryFolder.h"
#include "net/HttpSession.h"
#include "support/SampleArchiveCopy.h"
#include "support/StandInBackend.h"
#include "support/TempAppFolder.h"

namespace murvel {

// Signs a device in the way the application does ("handshake" validate and acknowledge, then "signin") and
// hands the session to LoginController. Fails the test (fatally, so call it through ASSERT_NO_FATAL_FAILURE)
// when a step gets no answer.
inline void signInDevice(const std::string& device) {
    for (const char* step : {"validate", "acknowledge"}) {
        auto handshake = StringVelloRetriever::withQuery({"handshake", step, device});
        ASSERT_TRUE(changeOf(handshake, "response", [&] { handshake->fetch(); }));
    }
    auto signin = JSONVelloRetriever::withQuery({"signin", device, "Murvel", "1.0", "1"});
    ASSERT_TRUE(changeOf(signin, "response", [&] { signin->fetch(); }));
    auto answer = signin->response();
    ASSERT_TRUE(answer && answer->isArray() && answer->array().size() >= 2);
    LoginController::controller().setSessionId(answer->array()[1].stringValue());
}

class LocalBackendTest : public ::testing::Test {
protected:
    enum class Archive { Sample, Empty, SampleForTheSuite };

    // `device`: signed in with signInDevice() when not empty (once per suite with SampleForTheSuite).
    explicit LocalBackendTest(Archive archive, std::string device = {})
        : archive_(archive), device_(std::move(device)) {}

    // Runs on the service before it starts (once per suite with SampleForTheSuite).
    virtual void prepare(backend::Service&) {}

    void SetUp() override {
        base::RunLoop::main().attachToCurrentThread();
        if (archive_ == Archive::SampleForTheSuite) {
            if (!suite_) {
                suite_ = std::make_unique<Suite>();
                dataDir = suite_->folder.path() / "backend";
                support::copySampleArchive(dataDir);
                suite_->backend.emplace(dataDir);
                // The sample archive is the sample account's: a device signs in with it attached.
                suite_->backend->service().commands().setAttachSampleAccount(true);
                prepare(suite_->backend->service());
                suite_->backend->service().start(0);
            }
            dataDir = suite_->backend->dataDir();
        } else {
            dataDir = folder.root() / "backend";
            if (archive_ == Archive::Sample)
                support::copySampleArchive(dataDir);
            else
                std::filesystem::create_directories(dataDir);
            own_.emplace(dataDir);
            if (archive_ == Archive::Sample) own_->service().commands().setAttachSampleAccount(true);
            prepare(own_->service());
            own_->service().start(0);
        }
        net::HttpSession::setExtraCAFile(service().caFile());
        BackendURL::load(service().baseUrl());
        LoginController::controller().reset();
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) {
            std::lock_guard guard(reportsLock_);
            reports_.push_back(r.message);
        });
        for (const char* name : {"UpdatedSession", "UpdatedCredentials"})
            sessionTokens_.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification&) { ++sessionNotes; }));
        if (device_.empty()) return;
        if (suite_ && suite_->session) {
            LoginController::controller().setSessionId(suite_->session);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(signInDevice(device_));
        if (suite_) suite_->session = LoginController::controller().sessionId();
    }

    void TearDown() override {
        sessionTokens_.clear();
        ErrorReporter::setObserver(nullptr);
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        if (own_) own_->service().stop();
        if (failOnReports) {
            auto made = reports();
            EXPECT_TRUE(made.empty()) << made.front();
        }
    }

    // After the suite's last test: the service shared by a suite (SampleForTheSuite) stops and its folder
    // goes.
    static void TearDownTestSuite() { suite_.reset(); }

    // The backend of this test (or of its suite).
    support::StandInBackend& standIn() { return suite_ && !own_ ? *suite_->backend : *own_; }
    backend::Service& service() { return standIn().service(); }

    // Launches the login controller as a starting application does and waits (30 s at most) for the session
    // of its sign-in, or for an error report.
    std::optional<std::string> launchAndSignIn() {
        auto& controller = LoginController::controller();
        controller.reset();
        controller.launch();
        const int before = sessionNotes.load();
        base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
        base::RunLoop::main().runUntil(
            [&] { return (sessionNotes.load() > before && controller.sessionId()) || hasReports(); }, 30);
        return controller.sessionId();
    }

    // The error reports made so far (any thread may report).
    std::vector<std::string> reports() const {
        std::lock_guard guard(reportsLock_);
        return reports_;
    }
    // How many times the backend began `command` since it started (any thread may count).
    int commandsBegun(const std::string& command) { return standIn().commandsBegun(command); }
    bool hasReports() const {
        std::lock_guard guard(reportsLock_);
        return !reports_.empty();
    }

    support::TempAppFolderScope folder;
    std::filesystem::path dataDir;
    std::atomic<int> sessionNotes{0};  // "UpdatedSession" and "UpdatedCredentials" seen
    bool failOnReports = false;        // an error report fails the test at its end

private:
    // What a suite of SampleForTheSuite shares.
    struct Suite {
        base::TemporaryFolder folder{"murvel-integration-suite"};
        std::optional<support::StandInBackend> backend;
        std::optional<std::string> session;
    };
    static inline std::unique_ptr<Suite> suite_;

    Archive archive_;
    std::string device_;
    mutable std::mutex reportsLock_;
    std::vector<std::string> reports_;
    std::vector<base::ObserverToken> sessionTokens_;
    std::optional<support::StandInBackend> own_;  // last: stopped and gone before the rest
};

}  // namespace murvel
