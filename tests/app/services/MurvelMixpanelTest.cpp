// The analytics facade: the "DisableMixpanel" gate, identities, view de-duplication, filter data and the
// property shapes that differ from a plain copy of the arguments.
#include <gtest/gtest.h>

#include "../Vello/VelloFixture.h"
#include "LoginController.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "services/MurvelMixpanel.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

using Call = device::AnalyticsClient::Call;

// Both the facade and the client are reached through static or shared state, so a test would
// otherwise see what the one before it left behind. The tests observe the facade through the list
// of recorded calls, not through the network, apart from the last one.
class MurvelMixpanelTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        // The resets follow the base set-up, so a call recorded while that ran is gone before the
        // test counts its own.
        MurvelMixpanel::resetForTesting();
        device::AnalyticsClient::shared().resetForTesting();
        device::AnalyticsClient::clearRecordedCalls();
    }
    void TearDown() override {
        device::AnalyticsClient::shared().resetForTesting();
        device::AnalyticsClient::clearRecordedCalls();
        MurvelMixpanel::resetForTesting();
        VelloFixture::TearDown();
    }
    // Returns copies in the order of recording; without a kind it returns the calls of all kinds.
    // The result is a snapshot, so a test has to ask again after further tracking to see the new
    // calls.
    static std::vector<Call> calls(const std::string& kind = {}) {
        std::vector<Call> out;
        for (auto& c : device::AnalyticsClient::recordedCalls())
            if (kind.empty() || c.kind == kind) out.push_back(c);
        return out;
    }
    // The result of the write is dereferenced unchecked, so the value must be one that can be
    // written as JSON. Comparing text also pins the order of the keys, not just their values.
    static std::string properties(const Call& call) { return *base::Json::write(call.value); }
    static void disable(bool off) { base::UserDefaults::standard().setBool(MurvelMixpanel::DisableKey, off); }

    // As a member it exists before SetUp runs and is destroyed after TearDown, so it spans both.
    support::TempAppFolderScope folder;
};

TEST_F(MurvelMixpanelTest, DisableMixpanelStopsEverythingThatLeaves) {
    disable(true);
    MurvelMixpanel::trackView("feed", std::nullopt, nullptr);
    MurvelMixpanel::trackAccount("logged in");
    MurvelMixpanel::setKey("Pincode", true);
    MurvelMixpanel::updateMixpanelId();
    LoginController::controller().registerMixpanelId("backend-id");
    MurvelMixpanel::createdAccount();
    MurvelMixpanel::resetToRandomDistinctId();
    MurvelMixpanel::loggedOut();
    MurvelMixpanel::trackAnonymousOnboarding("welcome");
    // Asked without a kind, so an identify, reset or alias call would fail the test just as a
    // tracked event would.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(MurvelMixpanel::murvelInstance(), nullptr);

    // The flag takes effect without a restart: the same process gets an instance as soon as it is
    // cleared.
    disable(false);
    EXPECT_NE(MurvelMixpanel::murvelInstance(), nullptr);
    // This flag takes the instance away but does not stop tracking, as the tooltip event below is
    // still recorded. A null instance therefore doesn't mean that the gate is closed.
    base::UserDefaults::standard().setBool("AllowAcceptanceTesting", true);
    EXPECT_EQ(MurvelMixpanel::murvelInstance(), nullptr);
    MurvelMixpanel::trackTooltip("FeedPhotoPreview");
    auto tracked = calls("track");
    // Exactly one event also shows that those made while the gate was closed were dropped, not
    // held back for later.
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].name, "Tooltip");
    EXPECT_EQ(properties(tracked[0]), R"({"Name":"feedphotopreview"})");
}

TEST_F(MurvelMixpanelTest, IdentityIsAnonymousUntilTheBackendGivesOne) {
    MurvelMixpanel::trackOnboarding("welcome");
    MurvelMixpanel::trackOnboarding("privacy");
    auto identified = calls("identify");
    ASSERT_EQ(identified.size(), 1u);  // once per identity, not per event
    const std::string anonymous = identified[0].name;
    // 36 characters is the length of a UUID in its hyphenated text form.
    EXPECT_EQ(anonymous.size(), 36u);
    EXPECT_EQ(calls("setOnce").at(0).name, "User Id");

    LoginController::controller().registerMixpanelId("backend-id");
    MurvelMixpanel::trackAccount("logged in");
    // Registering the backend's id and tracking the next event add a single identify between them.
    ASSERT_EQ(calls("identify").size(), 2u);
    EXPECT_EQ(calls("identify")[1].name, "backend-id");

    MurvelMixpanel::loggedOut();
    // No event is tracked after the logout, so this third identify comes from loggedOut itself. It
    // carries a fresh identity, neither the earlier anonymous one nor the account's, which keeps
    // the next user's events apart.
    ASSERT_EQ(calls("identify").size(), 3u);
    EXPECT_NE(calls("identify")[2].name, anonymous);
    EXPECT_NE(calls("identify")[2].name, "backend-id");
    EXPECT_FALSE(LoginController::controller().mixpanelId());
    EXPECT_EQ(calls("reset").size(), 1u);

    // Account creation links the new id to the identity used so far.
    LoginController::controller().registerMixpanelId("new-account");
    // The new id has to be registered before this call, which takes it as the alias name and the
    // identity of the latest identify as its value.
    MurvelMixpanel::createdAccount();
    auto alias = calls("createAlias");
    ASSERT_EQ(alias.size(), 1u);
    EXPECT_EQ(alias[0].name, "new-account");
    EXPECT_EQ(alias[0].value, base::Value(calls("identify")[2].name));
}

TEST_F(MurvelMixpanelTest, EventShapes) {
    // The period is passed first, yet the expected names list "inCategories" before "inPeriod", so
    // the reported order is not the order of construction.
    auto filter = DentFilter::withConjunctFilters(
        {DentFilter::withPeriodFrom(1, 2), DentFilter::withCategories({"message"})});
    ASSERT_TRUE(filter);
    MurvelMixpanel::trackView("feed", std::nullopt, filter);
    MurvelMixpanel::trackView("feed", std::nullopt, filter);  // same view, same filter object: skipped
    MurvelMixpanel::trackView("feed", std::nullopt, filter->copy());  // an equal but new filter counts
    // A null filter gives a count of 0 and no "Filter Names" key, whereas the empty filter in the
    // last call below gives a count of 0 with an empty name list.
    MurvelMixpanel::trackFilter("search", true, "feed", nullptr, std::string("token"));
    // A missing name is sent as "undefined", while the second missing argument leaves no key at
    // all.
    MurvelMixpanel::trackNotification(std::nullopt, std::nullopt, "info", true);
    // An extra property replaces a built-in one of the same name: "Action" becomes "override" but
    // stays ahead of "Facebook Consent", though the caller listed it second.
    MurvelMixpanel::trackAccount("created",
                                 base::Dictionary{{"Facebook Consent", "true"}, {"Action", "override"}});
    MurvelMixpanel::trackView("feed", std::string("day"), DentFilter::emptyFilter());

    auto tracked = calls("track");
    std::vector<std::string> shapes;
    for (const auto& c : tracked) shapes.push_back(c.name + " " + properties(c));
    // Seven calls give six events, because the repeated view is left out.
    EXPECT_EQ(
        shapes,
        (std::vector<std::string>{
            R"(View {"Name":"feed","Filter Count":2,"Filter Names":"inCategories, inPeriod"})",
            R"(View {"Name":"feed","Filter Count":2,"Filter Names":"inCategories, inPeriod"})",
            R"(Filter {"Method":"search","Longpress":true,"View":"feed","Sub Method":"token","Filter Count":0})",
            R"(Notification {"Name":"undefined","Type":"info","Clicked":true})",
            R"(Account {"Action":"override","Facebook Consent":"true"})",
            R"(View {"Name":"feed","Subview":"day","Filter Count":0,"Filter Names":""})",
        }));
}

TEST_F(MurvelMixpanelTest, TheClientSendsOnlyWithAProjectToken) {
    auto& client = device::AnalyticsClient::shared();
    base::Settings::setForTesting(base::Dictionary{{"analyticsURL", "https://analytics.example/track"}});
    MurvelMixpanel::trackAccount("logged in");
    EXPECT_EQ(client.queuedCount(), 0u);  // no token: nothing is even queued
    client.flush();
    // Twice the batch delay of 60 seconds, so the missing request can't be explained by checking
    // too early.
    advance(120);
    EXPECT_EQ(fake->requestCount(), 0u);

    client.start("project-token");
    MurvelMixpanel::trackAccount("logged out");
    EXPECT_GT(client.queuedCount(), 0u);
    advance(60);  // the batch goes out a minute after the first queued event
    // Lets the request finish before the journal and the emptied queue are checked.
    runUntilIdle();
    ASSERT_EQ(fake->requestCount(), 1u);
    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.absoluteString(), "https://analytics.example/track");
    auto body = base::Json::parse(request.body);
    ASSERT_TRUE(body && body->isDictionary());
    EXPECT_EQ(body->getDictionary()->get("token"), base::Value("project-token"));
    EXPECT_NE(request.body.toString().find("logged out"), std::string::npos);
    EXPECT_EQ(client.queuedCount(), 0u);
}

}  // namespace
}  // namespace murvel
