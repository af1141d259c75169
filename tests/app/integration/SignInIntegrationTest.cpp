// A fresh installation signs in against the local backend over TLS, then again after a restart, from its
// keychain item alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Vello/VelloLogger.h"
#include "base/Files.h"

namespace murvel {
namespace {

class SignInIntegrationTest : public LocalBackendTest {
protected:
    SignInIntegrationTest() : LocalBackendTest(Archive::Empty) {}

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
};

TEST_F(SignInIntegrationTest, FreshInstallationThenRestartFromTheKeychainItem) {
    auto first = launchAndSignIn();
    ASSERT_TRUE(first) << (hasReports() ? reports().front() : "no answer");
    EXPECT_EQ(LoginController::controller().getLoginControllerState(), LoginController::NoAccountAttached);
    auto userid = LoginController::controller().userUuid();
    ASSERT_TRUE(userid);
    EXPECT_EQ(waitForLog("/Vello/signin/", 1), 1u);
    EXPECT_EQ(logCount("/Vello/handshake/validate/"), 1u);
    EXPECT_EQ(logCount("/Vello/handshake/acknowledge/"), 1u);

    // A restart: nothing survives but the keychain item (and the files of the app folder).
    auto second = launchAndSignIn();
    ASSERT_TRUE(second) << (hasReports() ? reports().front() : "no answer");
    EXPECT_NE(*second, *first);
    EXPECT_EQ(LoginController::controller().userUuid(), userid);
    EXPECT_EQ(waitForLog("/Vello/signin/", 2), 2u);
    EXPECT_EQ(logCount("/Vello/handshake/validate/"), 1u);
    EXPECT_EQ(logCount(*first), 0u);  // the log holds session ids masked only
    EXPECT_EQ(logCount(*userid), 0u);
    EXPECT_FALSE(hasReports());
}

}  // namespace
}  // namespace murvel
