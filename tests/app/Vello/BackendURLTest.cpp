/*
 * Tests the failover between backend addresses: a text of URLs separated by bars becomes an
 * ordered endpoint list, and repeated connection errors against the current endpoint move it one
 * place on. A switch also asks the login controller for a new sign-in. The list and that
 * controller outlive a single test, so the fixture resets them, and a test loads its own list
 * before it counts errors.
 */
#include "Vello/BackendURL.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include "LoginController.h"

namespace murvel {
namespace {

// Dereferences the parse result unchecked, so pass only text that is a valid URL.
net::URL url(std::string_view text) {
    return *net::URL::parse(text);
}

class BackendURLTest : public ::testing::Test {
protected:
    void SetUp() override { LoginController::controller().reset(); }
    void TearDown() override {
        BackendURL::load("");
        LoginController::controller().reset();
    }
};

TEST_F(BackendURLTest, ListIsParsedFromTheCompiledText) {
    // Splitting gives four pieces; the empty one and the one that does not parse are dropped, so
    // b.example gets index 1.
    BackendURL::load("https://a.example:8443/Vello/||not a url|https://b.example:8443/Vello/");
    auto endpoints = BackendURL::endpoints();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[1]->host(), "b.example");
    EXPECT_EQ(BackendURL::currentURL()->absoluteString(), "https://a.example:8443/Vello/");
    // Neither text yields an endpoint, so there is no current URL and a counted error returns
    // false.
    for (const char* empty : {"", "|"}) {
        BackendURL::load(empty);
        EXPECT_FALSE(BackendURL::currentURL()) << empty;
        EXPECT_FALSE(BackendURL::countConnectionErrorWithURL(url("https://a.example:8443/Vello/x")));
    }
}

TEST_F(BackendURLTest, OneEndpointCountsForeverAndNeverSwitches) {
    BackendURL::load("https://a.example:8443/Vello/");
    base::Log::Capture log;
    // Six is past the four failures that cause a switch in a longer list.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(BackendURL::countConnectionErrorWithURL(url("https://a.example:8443/Vello/q")));
    auto out = log.text();
    EXPECT_NE(out.find("Backend https://a.example:8443/Vello/ has failed 6 times.\n"), std::string::npos);
    // Both the count and the switch are lines of the standard output (info), not warnings.
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.level, base::Log::Info) << entry.text;
    EXPECT_EQ(BackendURL::endpoints()[0]->errorCount(), 6);
    EXPECT_TRUE(LoginController::controller().requestedLoginReasons().empty());
}

TEST_F(BackendURLTest, FourthFailureSwitchesAndSignsInAgain) {
    BackendURL::load(
        "https://a.example:8443/Vello/|https://b.example:8443/Vello/|https://c.example:8443/Vello/");
    auto onA = url("https://a.example:8443/Vello/query/s");
    auto onB = url("https://b.example:8443/Vello/query/s");
    // Held by pointer so that this capture can end before the second one, quiet, starts in the
    // same scope.
    auto log = std::make_unique<base::Log::Capture>();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(BackendURL::countConnectionErrorWithURL(onA));
    EXPECT_TRUE(BackendURL::countConnectionErrorWithURL(onA));
    auto out = log->text();
    log.reset();
    EXPECT_NE(out.find("Switching to backend https://b.example:8443/Vello/.\n"), std::string::npos);
    EXPECT_EQ(BackendURL::currentURL()->host(), "b.example");
    EXPECT_EQ(LoginController::controller().requestedLoginReasons(),
              std::vector<LoginReason>{LoginReason::EndpointSwitch});

    // A late failure of a request sent to A does not count against B; A keeps its count.
    EXPECT_FALSE(BackendURL::countConnectionErrorWithURL(onA));
    EXPECT_EQ(BackendURL::endpoints()[1]->errorCount(), 0);
    EXPECT_EQ(BackendURL::endpoints()[0]->errorCount(), 4);

    // From the last endpoint the list wraps to the first, whose count starts again at 0.
    base::Log::Capture quiet;
    // B starts at 0, so four failures move on to C and four more wrap to A. With the first switch
    // that makes three, the number of login reasons expected below.
    for (int i = 0; i < 4; ++i) BackendURL::countConnectionErrorWithURL(onB);
    for (int i = 0; i < 4; ++i)
        BackendURL::countConnectionErrorWithURL(url("https://c.example:8443/Vello/x"));
    EXPECT_EQ(BackendURL::currentURL()->host(), "a.example");
    EXPECT_EQ(BackendURL::endpoints()[0]->errorCount(), 0);
    EXPECT_EQ(LoginController::controller().requestedLoginReasons(),
              (std::vector<LoginReason>(3, LoginReason::EndpointSwitch)));
}

}  // namespace
}  // namespace murvel
