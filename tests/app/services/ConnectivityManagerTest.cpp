// Reachability and backend health flags.
#include <gtest/gtest.h>

#include "../Vello/VelloFixture.h"
#include "base/UserDefaults.h"
#include "model/PreferencesManager.h"
#include "net/Reachability.h"
#include "services/ConnectivityManager.h"

namespace murvel {
namespace {

using net::Reachability;
using support::FakeTransport;

constexpr std::uint32_t WiFi = Reachability::Reachable;
// Cellular adds a bit to Reachable, so a cellular network still counts as reachable. The log shows
// the combined bits as 40002, against 2 for WiFi alone.
constexpr std::uint32_t Cellular = Reachability::Reachable | Reachability::IsWWAN;

// Runs a real preferences manager and connectivity manager against the fake transport. Tests
// change the network flags or post notifications, drain the queue and read the manager's answers.
class ConnectivityManagerTest : public VelloFixture {
protected:
    // The order matters: the flags, environment and preferences answer are in place before the
    // managers are made, and the first drain lets the preferences load finish before the
    // connectivity manager starts from them.
    void SetUp() override {
        VelloFixture::SetUp();
        base::UserDefaults::install(base::UserDefaults::inMemory());
        Reachability::setFlagsForHost("a.example", WiFi);
        // The first callback reads providerNeedsNetwork when it is called, so a test changes the
        // providers' demand by assigning the field. The second turns each logged action into
        // "action comment", the form the log checks compare.
        ConnectivityManager::setEnvironment(
            {[this] { return providerNeedsNetwork; },
             [this](const std::string& action, const std::optional<net::URL>&, const std::string& comment) {
                 log.push_back(action + " " + comment);
             }});
        providerNotices = base::NotificationCenter::defaultCenter().addObserver(
            "UpdatedProvidersNotification", nullptr,
            [this](const base::Notification&) { ++providerNotifications; });
        // Mobile data is off by default in these tests, so a provider is held back on a cellular
        // network until a test changes the preference.
        fake->respond("GET", "/Vello/preferences/", 200,
                      R"([{"name":"mobiledata","value":"false","groupId":1}])");
        preferences = PreferencesManager::make();
        runUntilIdle();
        manager = ConnectivityManager::make(preferences);
        runUntilIdle();
    }
    // The observer and the environment callbacks capture this fixture, so they are withdrawn
    // before it goes away. The defaults and the host flags are shared by the whole process and are
    // put back for the next test.
    void TearDown() override {
        providerNotices.cancel();
        manager.reset();
        preferences.reset();
        ConnectivityManager::setEnvironment({});
        base::UserDefaults::install(nullptr);
        Reachability::setFlagsForHost("a.example", WiFi);
        runUntilIdle();
        VelloFixture::TearDown();
    }
    void network(std::uint32_t flags) {
        Reachability::setFlagsForHost("a.example", flags);
        runUntilIdle();
    }

    bool providerNeedsNetwork = false;
    int providerNotifications = 0;
    std::vector<std::string> log;
    base::ObserverToken providerNotices;
    std::shared_ptr<PreferencesManager> preferences;
    std::shared_ptr<ConnectivityManager> manager;
};

TEST_F(ConnectivityManagerTest, WiFiCellularAndFlightMode) {
    EXPECT_TRUE(manager->canReachVello());
    EXPECT_TRUE(manager->canProviderReachVello());
    EXPECT_FALSE(manager->networkWillPreventProvider());
    EXPECT_EQ(log, std::vector<std::string>{"canReachVelloThroughNonCellular flags: 2"});

    // Set before the network changes, so that the evaluation caused by the new flags already sees
    // a provider in need.
    providerNeedsNetwork = true;
    network(Cellular);
    EXPECT_TRUE(manager->canReachVello());
    EXPECT_FALSE(manager->canProviderReachVello());  // "mobiledata" is off
    EXPECT_TRUE(manager->networkWillPreventProvider());
    EXPECT_EQ(providerNotifications, 1);
    EXPECT_EQ(log.back(), "canReachVelloThroughNonCellular flags: 40002");

    // The last provider that needs the network is switched off.
    providerNeedsNetwork = false;
    // The two writes together lead to one more notification, from 1 to 2, because the answer
    // changes from true to false just once. No queue is drained before the checks.
    base::UserDefaults::standard().setBool("ActivateLocationProvider", false);
    base::UserDefaults::standard().setBool("ActivatePhotosProvider", false);
    EXPECT_FALSE(manager->networkWillPreventProvider());
    EXPECT_EQ(providerNotifications, 2);

    network(0);
    EXPECT_FALSE(manager->canReachVello());
    EXPECT_FALSE(manager->canProviderReachVello());
}

TEST_F(ConnectivityManagerTest, SwitchingMobileDataOnRebuildsTheMonitor) {
    network(Cellular);
    EXPECT_FALSE(manager->canProviderReachVello());
    auto before = manager->reachabilityTarget();
    // Both answers are registered before the update, so the POST succeeds and a reload after it
    // reads "true" instead of the "false" from SetUp.
    fake->respond("POST", "/Vello/preferences/", 200, "ok");
    fake->respond("GET", "/Vello/preferences/", 200, R"([{"name":"mobiledata","value":"true","groupId":1}])");
    preferences->updatePreferences({{"mobiledata", "true"}});
    runUntilIdle();
    EXPECT_NE(manager->reachabilityTarget(), before);
    EXPECT_TRUE(manager->canProviderReachVello());
}

TEST_F(ConnectivityManagerTest, ExchangesWithTheBackendHostDecideReachability) {
    // The flags still say WiFi here; the failed exchange alone makes the host count as
    // unreachable.
    Reachability::noteExchange("a.example", FakeTransport::error(-1009, "offline"));
    runUntilIdle();
    EXPECT_FALSE(manager->canReachVello());
    // While unreachable, a probe runs every 30 s.
    int probes = 0;
    bool answer = false;
    Reachability::setProbe([&](const std::string& host, std::function<void(bool)> done) {
        EXPECT_EQ(host, "a.example");
        ++probes;
        done(answer);
    });
    // Each step of 30 s brings one probe. The first is answered false and keeps the host
    // unreachable, the second is answered true and brings it back.
    advance(30);
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(manager->canReachVello());
    answer = true;
    advance(30);
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(manager->canReachVello());
    advance(60);
    EXPECT_EQ(probes, 2);  // no probing while reachable
    // The probe holds references to the local variables probes and answer, so it must be gone
    // before this test returns.
    Reachability::setProbe(nullptr);

    // Any answer of the host means reachable again.
    Reachability::noteExchange("a.example", FakeTransport::error(-1004, "refused"));
    runUntilIdle();
    EXPECT_FALSE(manager->canReachVello());
    // A 503 is an error for the caller, but it proves that the host was reached.
    Reachability::noteExchange("a.example", FakeTransport::answer(503));
    runUntilIdle();
    EXPECT_TRUE(manager->canReachVello());
}

TEST_F(ConnectivityManagerTest, BackendHealth) {
    // The backend counts as not responding until a session or credentials update says otherwise.
    EXPECT_FALSE(manager->doesBackendRespond());
    post("UpdatedSession");
    EXPECT_TRUE(manager->doesBackendRespond());
    post("ConnectivityBackendUnresponsive");
    EXPECT_FALSE(manager->doesBackendRespond());
    post("UpdatedCredentials");
    EXPECT_TRUE(manager->doesBackendRespond());

    int changes = 0;
    auto observation = manager->observe("backendDidCancelRequest", [&] { ++changes; });
    post("ConnectivityBackendCancelled");
    EXPECT_TRUE(manager->backendDidCancelRequest());
    // The flag stays up for 60 s: it still stands at 59 and falls one second later. The observer
    // therefore counts two changes, one for raising and one for clearing.
    advance(59);
    EXPECT_TRUE(manager->backendDidCancelRequest());
    advance(1);
    EXPECT_FALSE(manager->backendDidCancelRequest());
    EXPECT_EQ(changes, 2);
}

TEST_F(ConnectivityManagerTest, TimedOutByPolicyRaisesTheCancelledFlag) {
    // No notification is posted by hand here: the text of the failed answer must raise the flag by
    // way of the retriever. An ordinary 503 body would not exercise that path.
    fake->respond("GET", "/Vello/getproviders/", 503, "Timed out by policy: 30s");
    JSONVelloRetriever::withCommand("getproviders")->fetch();
    runUntilIdle();
    EXPECT_TRUE(manager->backendDidCancelRequest());
    advance(60);
    EXPECT_FALSE(manager->backendDidCancelRequest());
}

}  // namespace
}  // namespace murvel
