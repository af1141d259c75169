// Account commands: the request each command sends, and the one outcome the delegate hears for each answer.
#include <gtest/gtest.h>

#include "app/login/LoginFixture.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "services/AccountController.h"
#include "services/MurvelMixpanel.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Turns each delegate callback into text in the order heard. Tests compare the whole list, so a
// missing, repeated or wrong outcome fails the same way. The usual path through a test is to queue
// an answer on the fake transport, issue a command, run until idle, then compare this list, the
// hook events and the stored credentials. Hook events go to a separate list, so the order between
// a hook and a delegate call is not checked.
struct RecordingDelegate : AccountControllerDelegate {
    std::vector<std::string> calls;
    void accountControllerDetachedAccount(bool ok) override {
        calls.push_back(std::string("detached ") + (ok ? "YES" : "NO"));
    }
    void accountControllerAttachedAccount(bool ok) override {
        calls.push_back(std::string("attached ") + (ok ? "YES" : "NO"));
    }
    void accountControllerCreatedAccount(bool ok) override {
        calls.push_back(std::string("created ") + (ok ? "YES" : "NO"));
    }
};

class AccountControllerTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        storeUserid(Identity);
        controller().setSessionId("sess-1");
        fake->respond("GET", "/Vello/signin/", 200, R"(["OK","sess-2","u","",13])", {}, true);
        // The hooks capture this fixture and write into its event list, so they must not outlive
        // it; TearDown replaces them with empty ones.
        AccountController::setHooks({[this](const std::string& a) { events.push_back("track " + a); },
                                     [this] { events.push_back("reset identity"); },
                                     [this] { events.push_back("providers off"); }});
    }
    void TearDown() override {
        AccountController::setHooks({});
        LoginFixture::TearDown();
    }
    // Drops the seven characters of "/Vello/", so "/Vello/detachaccount/sess-1" reads
    // "detachaccount/sess-1". A path shorter than seven characters would make substr throw.
    std::string lastPath() const { return fake->lastRequest().url.path().substr(7); }
    // Gives nothing both when there are no credentials and when they hold no account id, so a test
    // cannot tell these two apart here.
    std::optional<std::string> storedAccount() {
        auto c = controller().credentials();
        const base::String* account = c ? c->getString("accountid") : nullptr;
        return account ? std::optional<std::string>(*account) : std::nullopt;
    }

    // Must stay declared before the controller: members are initialised in declaration order, and
    // the next line passes this pointer on.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<AccountController> accounts = AccountController::withDelegate(delegate);
    std::vector<std::string> events;
};

TEST_F(AccountControllerTest, CommandsCarryTheirArgumentsAsEscapedComponents) {
    // Nothing is delivered in this test, so no answer arrives and each command is judged by its
    // request alone.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    accounts->createAccountWithName("anna@example.com", "???");  // base64 "Pz8/"
    runUntilIdle();
    // The slash in the encoded password becomes %2F, since a bare one would split the component in
    // two; "@" stays as it is. The name appears both before and after the password.
    EXPECT_EQ(lastPath(), "upgradeaccount/sess-1/anna@example.com/Pz8%2F/anna@example.com/true");

    // Turns the last component of the create request from true to false. The password "pw" encodes
    // to "cHc=", whose padding is escaped as %3D.
    base::UserDefaults::standard().setBool("DisableMixpanel", true);
    accounts->createAccountWithName("anna", "pw");
    runUntilIdle();
    EXPECT_EQ(lastPath(), "upgradeaccount/sess-1/anna/cHc%3D/anna/false");

    accounts->attachAccountWithName("anna b", "pw");
    runUntilIdle();
    // The attach request ends with the user id stored in SetUp, where the create request has the
    // name and the flag.
    EXPECT_EQ(lastPath(), std::string("attachaccount/sess-1/anna%20b/cHc%3D/") + Identity);

    accounts->forgotPassword("a/b@example.com");
    runUntilIdle();
    EXPECT_EQ(lastPath(), "resetpassword/sess-1/a%2Fb@example.com");

    accounts->detachCurrentAccount();
    accounts->detachCurrentAccount();  // refused while the first is pending
    runUntilIdle();
    EXPECT_EQ(lastPath(), "detachaccount/sess-1");
    // Both detach requests would have the same path, so only the count shows that the second call
    // sent nothing.
    EXPECT_EQ(fake->requests("GET", "/Vello/detachaccount").size(), 1u);
}

TEST_F(AccountControllerTest, CreateAndAttachAnswersGiveOneOutcomeEach) {
    struct Case {
        const char* name;
        bool attach;
        net::Result answer;
        const char* outcome;
        std::optional<std::string> account;      // stored afterwards
        // Nothing means the id was cleared. An object without "mixpanelId" clears it, while a
        // plain text answer leaves "old" in place.
        std::optional<std::string> analyticsId;  // afterwards (starts as "old")
        // Expected error reports. A 500 and an unrecognised 403 on attach give one each; the
        // refusals with a known text give none.
        std::size_t reports;
    };
    const Case cases[] = {
        {"JSON account answer", false,
         FakeTransport::answer(200, R"({"deviceUuid":"ACC-1","mixpanelId":"MP-1"})"), "created YES", "ACC-1",
         "MP-1", 0},
        {"plain text answer", false, FakeTransport::answer(200, "ACC-2"), "created YES", "ACC-2", "old", 0},
        {"object without analytics id", false, FakeTransport::answer(200, R"({"deviceUuid":"ACC-3"})"),
         "created YES", "ACC-3", std::nullopt, 0},
        {"empty answer", false, FakeTransport::answer(200, ""), "created NO", std::nullopt, "old", 0},
        {"account exists", false, FakeTransport::answer(403, "account exists"), "created NO", std::nullopt,
         "old", 0},
        {"bad secret", false, FakeTransport::answer(403, "bad secret"), "created NO", std::nullopt, "old", 0},
        {"server error", false, FakeTransport::answer(500, "boom"), "created NO", std::nullopt, "old", 1},
        {"attached", true, FakeTransport::answer(200, "ACC-4"), "attached YES", "ACC-4", "old", 0},
        {"wrong password", true, FakeTransport::answer(403, "authentication failed"), "attached NO",
         std::nullopt, "old", 0},
        {"other refusal", true, FakeTransport::answer(403, "locked"), "attached NO", std::nullopt, "old", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one controller, so account and analytics id are put back first. Otherwise the
        // "empty answer" row would still find ACC-3 from the row before it.
        CredentialsHelper::setUnregisteredCredentials(nullptr, nullptr);
        controller().registerMixpanelId("old");
        delegate->calls.clear();
        events.clear();
        reports.clear();
        fake->enqueue(c.answer);
        if (c.attach)
            accounts->attachAccountWithName("anna", "pw");
        else
            accounts->createAccountWithName("anna", "pw");
        runUntilIdle();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{c.outcome});
        EXPECT_EQ(storedAccount(), c.account);
        EXPECT_EQ(controller().mixpanelId(), c.analyticsId);
        EXPECT_EQ(reports.size(), c.reports);
        if (c.account) {
            // Comparing the full list also shows that a successful create or attach neither resets
            // the identity nor switches the providers off.
            EXPECT_EQ(events, std::vector<std::string>{c.attach ? "track logged in" : "track created"});
            auto credentials = controller().credentials();
            EXPECT_EQ(credentials->getString("name") ? *credentials->getString("name") : "", "anna");
            // Creating an account stores an email, attaching to one does not.
            EXPECT_EQ(credentials->getString("email") != nullptr, !c.attach);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST_F(AccountControllerTest, DetachSwitchesProvidersOffWhateverTheOutcome) {
    // Stores an account directly, without a request, so the test starts attached and the detach
    // answer is the only one needed.
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-9"), "anna", std::nullopt, nullptr,
                                                      nullptr);
    ASSERT_TRUE(accounts->isAttached());

    fake->enqueue(FakeTransport::answer(200, "OK"));  // only "ok" is success
    accounts->detachCurrentAccount();
    runUntilIdle();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"detached NO"});
    EXPECT_EQ(events, std::vector<std::string>{"providers off"});
    // A refused detach keeps the account, which also lets the second half of the test start from
    // the same state.
    EXPECT_TRUE(accounts->isAttached());

    delegate->calls.clear();
    events.clear();
    fake->enqueue(FakeTransport::answer(200, "ok"));
    accounts->detachCurrentAccount();
    runUntilIdle();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"detached YES"});
    // The order matters here: the log-out is tracked before the identity is reset, so it still
    // counts for the old identity.
    EXPECT_EQ(events, (std::vector<std::string>{"track logged out", "reset identity", "providers off"}));
    EXPECT_FALSE(accounts->isAttached());
    EXPECT_EQ(controller().currentLoginState(), LoginController::NoAccountAttached);
}

TEST_F(AccountControllerTest, WithoutHooksAccountActionsGoToTheAnalytics) {
    // Removes the hooks set in SetUp, so that the calls reach the analytics client. Its recorded
    // calls are cleared too, as they are shared beyond this test.
    AccountController::setHooks({});
    MurvelMixpanel::resetForTesting();
    device::AnalyticsClient::clearRecordedCalls();
    // Keeps only tracked "Account" events and reads their "Action" property, so other analytics
    // calls do not disturb the comparison.
    auto actions = [] {
        std::vector<std::string> out;
        for (const auto& call : device::AnalyticsClient::recordedCalls())
            if (call.kind == "track" && call.name == "Account")
                out.push_back(call.value.dictionary().get("Action").stringValue());
        return out;
    };
    auto resets = [] {
        std::size_t n = 0;
        for (const auto& call : device::AnalyticsClient::recordedCalls()) n += call.kind == "reset";
        return n;
    };

    fake->enqueue(FakeTransport::answer(200, "ACC-1"));
    accounts->createAccountWithName("anna", "pw");
    runUntilIdle();
    fake->enqueue(FakeTransport::answer(200, "ACC-1"));
    accounts->attachAccountWithName("anna", "pw");
    runUntilIdle();
    // Checked before the detach: the final count of one could not show by itself that create and
    // attach left the identity alone.
    EXPECT_EQ(resets(), 0u);
    fake->enqueue(FakeTransport::answer(200, "ok"));
    accounts->detachCurrentAccount();
    runUntilIdle();
    EXPECT_EQ(actions(), (std::vector<std::string>{"created", "logged in", "logged out"}));
    EXPECT_EQ(resets(), 1u);  // the identity is reset at log-out
    device::AnalyticsClient::clearRecordedCalls();
    MurvelMixpanel::resetForTesting();
}

TEST_F(AccountControllerTest, AReplacedRequestAndAGoneControllerAreSilent) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    accounts->createAccountWithName("first", "pw");
    accounts->createAccountWithName("second", "pw");
    runUntilIdle();
    // Two answers wait for the two requests. Only the second create may report, so one "created
    // YES" and ACC-B are expected; a result from the first would add a call or store ACC-A.
    fake->enqueue(FakeTransport::answer(200, "ACC-A"));
    fake->enqueue(FakeTransport::answer(200, "ACC-B"));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"created YES"});
    EXPECT_EQ(storedAccount(), "ACC-B");

    delegate->calls.clear();
    accounts->attachAccountWithName("anna", "pw");
    // Lets the request go out before the controller is released, so that the answer arrives with
    // the controller already gone.
    runUntilIdle();
    // Releases the fixture's controller but not the delegate, whose call list can still be read
    // afterwards.
    accounts.reset();
    fake->enqueue(FakeTransport::answer(200, "ACC-C"));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
}  // namespace murvel
