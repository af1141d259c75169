// The provider manager: when providers get their chance, the location updates it starts and stops, the
// running-status lines and the network question it answers.
#include "app/Providers/ProvidersFixture.h"

#include "Providers/LocationProvider.h"
#include "Providers/ProviderManager.h"
#include "Providers/ProvidersManager.h"
#include "Vello/VelloHooks.h"
#include "base/UserDefaults.h"
#include "net/Reachability.h"
#include "services/ConnectivityManager.h"
#include "support/FakeDeviceStores.h"

namespace murvel {
namespace {

using support::FakeTransport;

class ProviderManagerTest : public ProvidersFixture {
protected:
    void SetUp() override {
        ProvidersFixture::SetUp();
        fake->setFallback(FakeTransport::answer(200, "ok"));
        demoStandIn.emplace(VelloHooks::installed().demoModeOn, [this] { return demo; });
        location = std::make_shared<support::FakeLocationManager>();
        contacts = std::make_shared<support::FakeContactStore>();
        manager = ProviderManager::make({contacts, std::make_shared<support::FakePhotoLibrary>(),
                                         std::make_shared<support::FakeCalendarStore>(), location,
                                         folder.root() / "stays.json"});
        runUntilIdle();
    }
    void TearDown() override {
        manager.reset();
        demoStandIn.reset();
        ProvidersFixture::TearDown();
    }
    void switchOn(const char* key) { base::UserDefaults::standard().setBool(key, true); }
    Provider& contactsProvider() { return *manager->providers()[0]; }

    bool demo = false;
    std::optional<base::StandIn<bool()>> demoStandIn;
    std::shared_ptr<support::FakeLocationManager> location;
    std::shared_ptr<support::FakeContactStore> contacts;
    std::shared_ptr<ProviderManager> manager;
};

TEST_F(ProviderManagerTest, LocationUpdatesRunOnlyForActiveProvidersWithPermissionAlways) {
    ASSERT_EQ(manager->providers().size(), 4u);
    EXPECT_EQ(location->starts, 0);  // all switches off
    EXPECT_FALSE(manager->anyEnabledProviderNeedEnabledNetwork());

    switchOn("ActivatePhotosProvider");
    EXPECT_TRUE(manager->anyEnabledProviderNeedEnabledNetwork());
    location->changeAuthorization(device::AuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_EQ(location->starts, 0);
    location->changeAuthorization(device::AuthorizationStatus::Authorized);
    EXPECT_TRUE(location->updating);
    EXPECT_TRUE(location->allowsBackgroundLocationUpdates);
    EXPECT_FALSE(location->pausesLocationUpdatesAutomatically);

    // Demo mode, or a login state without an account, switches every provider off.
    demo = true;
    EXPECT_FALSE(manager->anyEnabledProviderNeedEnabledNetwork());
    base::NotificationCenter::defaultCenter().post("UpdatedSession");
    EXPECT_FALSE(location->updating);
    demo = false;
    controller().setCurrentLoginState(LoginController::NoAccountAttached);
    EXPECT_FALSE(manager->checkIfProvierIsActive(*manager->providers()[1]));
}

TEST_F(ProviderManagerTest, ADueProviderStartsAtTheNextUpdateOnlyOnce) {
    switchOn("ActivateContactsProvider");
    fake->setDelivery(FakeTransport::Delivery::Manual);  // the question stays unanswered: the run goes on
    location->deliver({});
    runUntilIdle();
    EXPECT_FALSE(contactsProvider().isRunning());  // not yet 30 s old
    advance(30);
    location->deliver({});
    runUntilIdle();
    EXPECT_TRUE(contactsProvider().isRunning());
    EXPECT_EQ(manager->runningStatusNames(), std::vector<std::string>{"ContactsProvider"});
    advance(1);
    location->deliver({});
    runUntilIdle();
    EXPECT_EQ(fake->requests("POST", "/Vello/dentsavailable/").size(), 1u);

    // While it runs, updates only tick its status: one line after 600 s, then at most one per 600 s.
    auto stillRunning = [this] {
        std::string log = providerLog();
        std::size_t n = 0;
        for (auto at = log.find("ContactsProvider Still running"); at != std::string::npos;
             at = log.find("ContactsProvider Still running", at + 1))
            ++n;
        return n;
    };
    advance(599);
    location->deliver({});
    runUntilIdle();
    EXPECT_EQ(stillRunning(), 0u);
    advance(1);
    location->deliver({});
    advance(300);
    location->deliver({});
    runUntilIdle();
    EXPECT_EQ(stillRunning(), 1u);
    EXPECT_NE(providerLog().find("ProviderManager didUpdateLocation"), std::string::npos);  // the rate line
}

// With no location updates coming, a source switched on still gets its chance: when its first-run delay ends
// if it is not over yet, else at once; a switch already on, or turned off, starts nothing.
TEST_F(ProviderManagerTest, ASourceSwitchedOnRunsWithoutLocationUpdates) {
    fake->setDelivery(FakeTransport::Delivery::Manual);  // the questions stay unanswered: the runs go on
    location->changeAuthorization(device::AuthorizationStatus::AuthorizedWhenInUse);  // no updates
    auto questions = [this] { return fake->requests("POST", "/Vello/dentsavailable/").size(); };
    auto turn = [this](const char* key, bool on) {
        base::UserDefaults::standard().setBool(key, on);
        base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
        runUntilIdle();
    };
    turn("ActivateContactsProvider", true);
    EXPECT_FALSE(contactsProvider().isRunning());  // not yet 30 s old
    advance(30);
    runUntilIdle();
    EXPECT_TRUE(contactsProvider().isRunning());
    EXPECT_EQ(questions(), 1u);

    turn("ActivateContactsProvider", true);  // already on
    turn("ActivateCalendarProvider", false);
    EXPECT_EQ(questions(), 1u);
    turn("ActivateCalendarProvider", true);
    EXPECT_TRUE(manager->providers()[2]->isRunning());
    EXPECT_EQ(questions(), 2u);
    EXPECT_EQ(location->starts, 0);
}

// A run that found the backend unreachable runs again as soon as the connectivity manager sees it back, with
// no location update and well before the run interval is over.
TEST_F(ProviderManagerTest, ARunThatWaitedForTheBackendGoesOnWhenItIsBack) {
    auto& connectivity = ConnectivityManager::manager();
    connectivity.setup();
    ASSERT_TRUE(connectivity.reachabilityTarget());
    const std::string host = connectivity.reachabilityTarget()->host();
    auto reach = [&](bool on) {
        reachable = freePath = on;
        net::Reachability::setHostReachable(host, on);
        runUntilIdle();
    };
    fake->setDelivery(FakeTransport::Delivery::Manual);  // the question stays unanswered: the run goes on
    location->changeAuthorization(device::AuthorizationStatus::AuthorizedWhenInUse);  // no updates
    auto questions = [this] { return fake->requests("POST", "/Vello/dentsavailable/").size(); };
    reach(false);
    switchOn("ActivateContactsProvider");
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
    advance(30);
    runUntilIdle();
    EXPECT_EQ(questions(), 0u);  // its chance came with the backend out of reach
    EXPECT_TRUE(contactsProvider().waitsForPath());

    advance(5);
    reach(true);
    EXPECT_EQ(questions(), 1u);
    EXPECT_TRUE(contactsProvider().isRunning());
    EXPECT_FALSE(contactsProvider().waitsForPath());
    reach(false);
    reach(true);  // a provider that did not wait is left to its interval
    EXPECT_EQ(questions(), 1u);
    reach(true);
}

TEST_F(ProviderManagerTest, FixesReachTheLocationProviderWhileItIsIdle) {
    switchOn("ActivateLocationProvider");
    location->changeAuthorization(device::AuthorizationStatus::Authorized);
    runUntilIdle();
    location->deliver({{59.0, 18.0, 10, 1000}, {59.01, 18.0, 10, 1060}});
    runUntilIdle();
    auto& provider = dynamic_cast<LocationProvider&>(*manager->providers()[3]);
    EXPECT_EQ(provider.recordedLocations().size(), 2u);
    advance(30);
    location->deliver({{59.02, 18.0, 10, 1120}});
    runUntilIdle();
    EXPECT_EQ(uploads().size(), 3u);  // the run takes the fixes of its own update too

    // Fixes that arrive while it runs are recorded for the next run.
    provider.setRunning(true);
    location->deliver({{59.03, 18.0, 10, 1180}});
    runUntilIdle();
    EXPECT_EQ(provider.recordedLocations().back().timestamp(), 1180);
}

}  // namespace
}  // namespace murvel
