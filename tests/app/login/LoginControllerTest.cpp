/*
 * Drives the login controller from activation to session against a fake transport and checks
 * requests, state, notifications and reports. Without a stored userid an activation starts the
 * handshake, which validates the device identity and may lead to a sign-in; with a stored userid
 * it signs in directly. Answers have to be registered before the step that sends the request, and
 * runUntilIdle or advance then moves the queue and the clock. sentPaths and takePosted hand over
 * what gathered since their last call, so each check covers only the steps since then and the
 * order of the calls matters.
 */
#include "LoginFixture.h"

#include "base/UserDefaults.h"

namespace murvel {
namespace {

using Paths = std::vector<std::string>;
using Names = std::vector<std::string>;

class LoginControllerTest : public LoginFixture {};

TEST_F(LoginControllerTest, FreshInstallationRegistersAcknowledgesAndSignsIn) {
    fake->respond("GET", std::string("/Vello/handshake/validate/") + Identity, 200, "OK");
    // The text of this answer does not matter: the sign-in follows although the body is not "OK".
    fake->respond("GET", std::string("/Vello/handshake/acknowledge/") + Identity, 200, "whatever");
    // The answer is read by position: element 1 becomes the session and element 5 the Mixpanel id.
    // The extra seventh element does no harm.
    fake->respond("GET", "/Vello/" + signinPath(Identity), 200, R"([0, "S-1", 0, "", 0, "D-1", 9])");
    runUntilIdle();
    EXPECT_TRUE(sentPaths().empty());  // nothing before the first activation

    activate();
    EXPECT_EQ(sentPaths(), (Paths{std::string("handshake/validate/") + Identity,
                                  std::string("handshake/acknowledge/") + Identity, signinPath(Identity)}));
    EXPECT_EQ(controller().sessionId(), "S-1");
    EXPECT_EQ(controller().getLoginControllerState(), LoginController::NoAccountAttached);
    EXPECT_EQ(controller().mixpanelId(), "D-1");
    EXPECT_EQ(takePosted(), Names{"UpdatedCredentials"});  // the sign-in after the handshake has reason 1
    // A session alone does not complete the login. This check point needs an attached account as
    // well, as the table of answer forms below also shows.
    EXPECT_EQ(loginDone, 0);
    EXPECT_EQ(*controller().credentials()->getString("userid"), Identity);
    EXPECT_EQ(controller().userUuid(), Identity);
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoginControllerTest, ValidateAnswers) {
    struct Case {
        const char* answer;
        long status;
        Names notes;
        bool signsIn;
    };
    // The text is compared exactly, so "ok" in lower case fails like a server error.
    // "OK-UNREGISTERED" stores the identity and signs in, while "UNREGISTERED" and "COLLISION"
    // stop after the notification until one of the existing-credentials calls decides.
    const Case cases[] = {
        {"OK-UNREGISTERED", 200, {"UpdatedCredentials"}, true},
        {"UNREGISTERED", 200, {"ExistingCredentials"}, false},
        {"COLLISION", 200, {"ExistingCredentials"}, false},
        {"ok", 200, {"FailedCredentials"}, false},
        {"", 500, {"FailedCredentials"}, false},
        {"", 404, {"FailedCredentials"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.status));
        // The first row leaves a stored userid behind. Without this deletion the next activation
        // would sign in directly and never ask for validation.
        device::Keychain::shared().deleteItem(
            {{device::Keychain::Class, device::Keychain::ClassInternetPassword}});
        controller().reset();
        controller().launch();
        // A path without the identity also answers requests that carry one.
        fake->respond("GET", "/Vello/handshake/validate/", c.status, c.answer);
        fake->respond("GET", "/Vello/signin/", 200, R"([0, "S", 0, ""])");
        activate();
        auto paths = sentPaths();
        EXPECT_EQ(paths.front(), std::string("handshake/validate/") + Identity);
        EXPECT_EQ(paths.size(), c.signsIn ? 2u : 1u);  // never an acknowledge step
        EXPECT_EQ(takePosted(), c.notes);
        // The flag has to fall after failures too, because a pending validation holds back later
        // activations.
        EXPECT_FALSE(controller().isValidatePending());
    }
}

TEST_F(LoginControllerTest, ExistingCredentialsProceedOrAbort) {
    // Registered for repeated use, since three handshakes get this answer: the activation, the one
    // after the 404 and the one after the abort.
    fake->respond("GET", "/Vello/handshake/validate/", 200, "COLLISION", {}, true);
    fake->respond("GET", "/Vello/signin/", 200, R"([0, "S", 0, ""])");
    activate();
    EXPECT_EQ(takePosted(), Names{"ExistingCredentials"});
    sentPaths();

    controller().proceedWithExistingCredentials();
    runUntilIdle();
    EXPECT_EQ(sentPaths(), Paths{signinPath(Identity)});  // stored, signed in, not acknowledged
    EXPECT_EQ(controller().sessionId(), "S");

    // The sign-in answer above was good for one request, so the next sign-in falls through to this
    // 404. The handshake still has its own answer.
    fake->setFallback(support::FakeTransport::answer(404, "no such account"));
    controller().loginWithReason(LoginReason::Retry);  // not pending: a new sign-in
    runUntilIdle();
    // 404 "no such account": the item goes, the session ends, a new handshake starts.
    EXPECT_FALSE(controller().credentials());
    EXPECT_FALSE(controller().sessionId());
    EXPECT_EQ(sentPaths(), (Paths{signinPath(Identity), std::string("handshake/validate/") + Identity}));
    // The list starts after the first "ExistingCredentials", so it also holds what proceeding
    // posted. The last name comes from the new handshake, which meets "COLLISION" again.
    EXPECT_EQ(takePosted(), (Names{"UpdatedCredentials", "UpdatedCredentials", "ExistingCredentials"}));

    // A userid other than the device identity shows that aborting deletes whatever is stored and
    // validates the device's own identity, not the deleted one.
    storeUserid("OTHER-USER");
    controller().abortExistingCredentials();
    runUntilIdle();
    EXPECT_FALSE(controller().credentials());
    EXPECT_EQ(sentPaths(), Paths{std::string("handshake/validate/") + Identity});
}

TEST_F(LoginControllerTest, SignInAnswerForms) {
    struct Case {
        const char* body;
        std::optional<std::string> session;
        int state;
        bool loginDone;
    };
    // Element 1 decides first. If it is no usable session string (a number, null, text with a NUL
    // character or "../S"), nothing of the answer is taken and the state stays NoAnswerYet. With a
    // usable session the rest sets only the state: [0, "S"] and [0, "S", 1] keep the session "S"
    // but end in SignInFailed.
    const Case cases[] = {
        {R"([0, "S", 0, "account", 0, "D"])", "S", LoginController::AccountAttached, true},
        {R"([0, "S", 0, ""])", "S", LoginController::NoAccountAttached, false},
        {R"([0, "S", 0, null, 5])", "S", LoginController::NoAccountAttached, false},
        {R"([0, "S"])", "S", LoginController::SignInFailed, false},
        {R"([0, "S", 1])", "S", LoginController::SignInFailed, false},
        {R"([0, 123, 0, ""])", std::nullopt, LoginController::NoAnswerYet, false},
        {R"([0, "S\u0000", 0, ""])", std::nullopt, LoginController::NoAnswerYet, false},
        {R"([0, "../S", 0, ""])", std::nullopt, LoginController::NoAnswerYet, false},
        {R"({"session": "S"})", std::nullopt, LoginController::NoAnswerYet, false},
        {R"(["S"])", std::nullopt, LoginController::NoAnswerYet, false},
        {R"([0, null, 0, "account"])", std::nullopt, LoginController::NoAnswerYet, false},
        {R"([0, "S", 0, "ac)", std::nullopt, LoginController::NoAnswerYet, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        controller().reset();
        controller().launch();
        // The supervisor is shared, and the first row reaches "loginDone"; without the reset the
        // later rows would find it already reached.
        CheckPointSupervisor::getSingletonInstance().reset();
        storeUserid("USER-1");
        // A known earlier id makes it visible that an answer without a new one leaves it alone
        // instead of clearing it.
        controller().registerMixpanelId("OLD");
        fake->respond("GET", "/Vello/signin/", 200, c.body);
        activate();
        EXPECT_EQ(sentPaths(), Paths{signinPath("USER-1")});
        EXPECT_EQ(controller().sessionId(), c.session);
        EXPECT_EQ(controller().getLoginControllerState(), c.state);
        EXPECT_EQ(CheckPointSupervisor::getSingletonInstance().allCheckPointsReached({"loginDone"}),
                  c.loginDone);
        // loginDone also stands for "this row carries a sixth element", which holds for the first
        // row only. A new row with just one of the two needs a column of its own, because the id
        // is taken without an attached account too.
        EXPECT_EQ(controller().mixpanelId(), c.loginDone ? "D" : "OLD");
        // Activation gives reason 0: "UpdatedSession"; an unusable answer posts nothing.
        EXPECT_EQ(takePosted(), c.session ? Names{"UpdatedSession"} : Names{});
        // ... and is reported.
        EXPECT_EQ(reports.size(), c.session ? 0u : 1u);
        reports.clear();
        EXPECT_FALSE(controller().isSignInPending());
    }
}

TEST_F(LoginControllerTest, ShortAnswerRetriesAfterFiveSecondsUnlessASessionArrived) {
    storeUserid("USER-1");
    fake->respond("GET", "/Vello/signin/", 200, R"(["short"])");
    activate();
    EXPECT_EQ(sentPaths().size(), 1u);
    // The two steps, 4.9 s and then 0.2 s, enclose the retry at 5 s from both sides.
    advance(4.9);
    EXPECT_TRUE(sentPaths().empty());
    fake->respond("GET", "/Vello/signin/", 200, R"(["short"])");
    advance(0.2);
    EXPECT_EQ(sentPaths(), Paths{signinPath("USER-1")});

    // The second short answer schedules another retry; a session that arrives meanwhile cancels it.
    controller().setSessionId("FROM-ELSEWHERE");
    advance(6);
    EXPECT_TRUE(sentPaths().empty());
}

TEST_F(LoginControllerTest, UnusableAnswersAreReportedAndRetriedWithBackOff) {
    // Each malformed answer in a row doubles the wait: 5, 10, 20, 40 s; a usable answer
    // starts over.
    storeUserid("USER-1");
    fake->respond("GET", "/Vello/signin/", 200, "[0, 7]");
    activate();
    EXPECT_EQ(sentPaths().size(), 1u);
    for (double wait : {5.0, 10.0, 20.0, 40.0}) {
        SCOPED_TRACE(wait);
        // One of the answers is an object instead of an array. It counts as malformed like the
        // others, so the doubling goes on from 20 s to 40 s.
        fake->respond("GET", "/Vello/signin/", 200, wait == 20.0 ? "{}" : "[0, 7]");
        advance(wait - 0.2);  // each step starts 0.1 s after the last answer
        EXPECT_TRUE(sentPaths().empty());
        advance(0.2);
        EXPECT_EQ(sentPaths(), Paths{signinPath("USER-1")});
    }
    EXPECT_GE(reports.size(), 4u);
    EXPECT_FALSE(controller().sessionId());

    fake->respond("GET", "/Vello/signin/", 200, R"([0, "S", 0, ""])");
    // The answer to the 40 s retry was malformed too, so the next wait is 80 s.
    advance(80.1);
    EXPECT_EQ(controller().sessionId(), "S");
}

TEST_F(LoginControllerTest, NotFoundWithOtherBodyRetriesAfterTwoSeconds) {
    storeUserid("USER-1");
    fake->respond("GET", "/Vello/signin/", 404, "Unknown client version");
    activate();
    EXPECT_EQ(controller().getLoginControllerState(), LoginController::SignInFailed);
    // Only the body "no such account" costs the stored credentials; with another text they stay,
    // and the same userid is tried again.
    EXPECT_TRUE(controller().credentials());
    EXPECT_EQ(sentPaths().size(), 1u);
    fake->respond("GET", "/Vello/signin/", 200, R"([0, "S", 0, ""])");
    advance(1.9);
    EXPECT_TRUE(sentPaths().empty());
    advance(0.2);
    EXPECT_EQ(sentPaths(), Paths{signinPath("USER-1")});
    // The first sign-in posted nothing. The name comes from the retry, which does not carry the
    // reason of the activation; that one would have given "UpdatedSession".
    EXPECT_EQ(takePosted(), Names{"UpdatedCredentials"});
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoginControllerTest, PendingSignInHoldsBackActivationButNotAnEndpointSwitch) {
    storeUserid("USER-1");
    // Answers now wait for deliverAll, which keeps the sign-in pending while the other triggers
    // arrive.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    activate();
    activate();
    base::NotificationCenter::defaultCenter().post("InvalidSession");
    runUntilIdle();
    EXPECT_EQ(fake->pendingCount(), 1u);

    // The old session is set so that the check below can show that an endpoint switch drops it at
    // once, before the new server has answered.
    controller().setSessionId("OLD");
    controller().loginWithReason(LoginReason::EndpointSwitch);
    runUntilIdle();
    EXPECT_FALSE(controller().sessionId());
    EXPECT_EQ(fake->pendingCount(), 2u);
    // Answers go out in the order of the requests: "REPLACED" to the first, which the fake still
    // holds, and "NEW" to the one for the new endpoint.
    fake->respond("GET", "/Vello/signin/", 200, R"([0, "REPLACED", 0, ""])");
    fake->respond("GET", "/Vello/signin/", 200, R"([0, "NEW", 0, ""])");
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(controller().sessionId(), "NEW");  // the replaced request's answer is not handled
    // A single name, although two answers were delivered.
    EXPECT_EQ(takePosted(), Names{"UpdatedCredentials"});

    // Without a pending sign-in, "InvalidSession" signs in with reason 0.
    fake->respond("GET", "/Vello/signin/", 200, R"([0, "RENEWED", 0, ""])");
    base::NotificationCenter::defaultCenter().post("InvalidSession");
    runUntilIdle();
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(controller().sessionId(), "RENEWED");
    EXPECT_EQ(takePosted(), Names{"UpdatedSession"});
}

TEST_F(LoginControllerTest, InvalidSessionDuringTheHandshakeSendsNothing) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    activate();
    EXPECT_TRUE(controller().isValidatePending());
    base::NotificationCenter::defaultCenter().post("InvalidSession");
    activate();
    runUntilIdle();
    // Only the validation request is waiting; neither the notification nor the second activation
    // added one.
    EXPECT_EQ(fake->pendingCount(), 1u);
}

TEST_F(LoginControllerTest, MissingIdentityIsRetriedEverySecond) {
    device::Device::setIdentifierForVendorForTesting(std::nullopt);
    activate();
    // The retries fall at 1, 2 and 3 s, which gives one activation and three retries in the list
    // below.
    advance(3.5);
    EXPECT_TRUE(sentPaths().empty());
    EXPECT_EQ(controller().requestedLoginReasons(),
              (std::vector<LoginReason>{LoginReason::Activation, LoginReason::Retry, LoginReason::Retry,
                                        LoginReason::Retry}));

    // A damaged stored identity is replaced by a new one instead of blocking every sign-in.
    base::UserDefaults::standard().setString("RegeneratedDeviceId", "not-a-uuid");
    // An answer that ends the handshake, so that exactly one path is sent and can be compared with
    // the new identity.
    fake->respond("GET", "/Vello/handshake/validate/", 200, "FAIL");
    // The clock goes from 3.5 to 4.5 s and so passes the retry due at 4 s.
    advance(1);
    auto identity = base::UserDefaults::standard().stringForKey("RegeneratedDeviceId");
    ASSERT_TRUE(identity);
    EXPECT_NE(*identity, "not-a-uuid");
    EXPECT_EQ(sentPaths(), Paths{"handshake/validate/" + *identity});
}

TEST_F(LoginControllerTest, AccountChangesSignInAgainAndKeychainFailuresAreReported) {
    storeUserid("USER-1");
    fake->respond("GET", "/Vello/signin/ACC-1/", 200, R"([0, "S", 0, "account"])");
    controller().loginWithRegisteredId(base::Data("ACC-1"), "Ann", std::string("ann@example.com"));
    runUntilIdle();
    EXPECT_EQ(sentPaths(), Paths{signinPath("ACC-1")});
    EXPECT_EQ(controller().getLoginControllerState(), LoginController::AccountAttached);
    EXPECT_EQ(controller().username(), "Ann");
    EXPECT_EQ(controller().userUuid(), "ACC-1");

    fake->respond("GET", "/Vello/signin/USER-1/", 200, R"([0, "S", 0, ""])");
    // No argument names USER-1: the unregistered id has to outlast the sign-in with ACC-1 for this
    // way back to work.
    controller().loginAsUnregistered();
    runUntilIdle();
    EXPECT_EQ(sentPaths(), Paths{signinPath("USER-1")});
    EXPECT_EQ(controller().getLoginControllerState(), LoginController::NoAccountAttached);

    // Only the next keychain update fails. The new userid is written before the sign-in, so the
    // failure is reported with its code and no request for ACC-2 goes out.
    device::Keychain::shared().failNext(device::Keychain::Operation::Update, -34);
    controller().loginWithRegisteredId(base::Data("ACC-2"), "Bo", std::nullopt);
    runUntilIdle();
    EXPECT_EQ(reports, std::vector<std::string>{"Failed to update credentials with item: -34"});
    EXPECT_TRUE(sentPaths().empty());

    // Log-out: state 3 at once, then a fresh handshake.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    controller().setLoggedOut();
    EXPECT_EQ(controller().getLoginControllerState(), LoginController::NoAccountAttached);
    runUntilIdle();
    EXPECT_FALSE(controller().credentials());
    // Manual delivery keeps the new validation unanswered; otherwise the handshake could already
    // be over when this is checked.
    EXPECT_TRUE(controller().isValidatePending());
}

}  // namespace
}  // namespace murvel
