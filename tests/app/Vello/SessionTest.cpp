// The session object: what the login controller writes and the lower layers read, and the requests that
// reach the login controller through the owner installed at start.
#include <gtest/gtest.h>

#include "LoginController.h"
#include "Vello/Session.h"

namespace murvel {
namespace {

// Writes each request down as a short text, so that a test can compare which calls came through
// and in what order.
class RecordingOwner : public Session::Owner {
public:
    void loginWithReason(LoginReason reason) override {
        calls.push_back("login " + std::to_string(int(reason)));
    }
    void loginWithRegisteredId(const base::Data&, const std::string& name,
                               const std::optional<std::string>&) override {
        calls.push_back("registered " + name);
    }
    void setLoggedOut() override { calls.push_back("logged out"); }
    void loginAsUnregistered() override { calls.push_back("unregistered"); }
    void setOnboarded(bool) override { calls.push_back("onboarded"); }
    void disableAllLocalProviders() override { calls.push_back("providers off"); }
    std::vector<std::string> calls;
};

class SessionTest : public testing::Test {
protected:
    // The session is one object for the whole process and keeps a pointer to its owner, so a
    // test's local owner must not stay installed once the test has ended. Clearing keeps ids from
    // leaking into the next test.
    void TearDown() override {
        Session::current().clear();
        Session::current().setOwner(&LoginController::controller());
    }
};

TEST_F(SessionTest, TheInstalledLoginControllerWritesWhatTheLowerLayersRead) {
    auto& session = Session::current();
    LoginController::controller().setSessionId("s-1");
    LoginController::controller().registerMixpanelId("m-1");
    EXPECT_EQ(session.sessionId(), "s-1");
    EXPECT_EQ(session.mixpanelId(), "m-1");

    // A sign-in answer without an analytics id keeps the one before.
    session.signedIn("s-2", Session::AccountAttached, std::nullopt);
    // State is shared in both directions: what the controller wrote above was read from the
    // session, and what the session is told here is read from the controller.
    EXPECT_EQ(LoginController::controller().sessionId(), "s-2");
    EXPECT_EQ(LoginController::controller().currentLoginState(), LoginController::AccountAttached);
    EXPECT_EQ(session.mixpanelId(), "m-1");

    // Clearing also takes the login state back, not just the two ids.
    session.clear();
    EXPECT_EQ(session.sessionId(), std::nullopt);
    EXPECT_EQ(session.mixpanelId(), std::nullopt);
    EXPECT_EQ(session.loginState(), Session::NoAnswerYet);
}

TEST_F(SessionTest, RequestsReachTheOwnerAndAreDroppedWithoutOne) {
    auto& session = Session::current();
    RecordingOwner owner;
    session.setOwner(&owner);
    session.requestLogin(LoginReason::EndpointSwitch);
    session.loginWithRegisteredId(base::Data("id"), "anna", std::nullopt);
    session.setLoggedOut();
    session.disableAllLocalProviders();
    // The reason is passed on unchanged; EndpointSwitch is written as its number, 2.
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"login 2", "registered anna", "logged out", "providers off"}));

    // Without an owner a request is dropped quietly, neither failing nor being kept: the list
    // stays at four.
    session.setOwner(nullptr);
    session.requestLogin(LoginReason::Retry);
    EXPECT_EQ(owner.calls.size(), 4u);
}

}  // namespace
}  // namespace murvel
