// The provider registry: its schedule, the three lists and their waiters, the lookups, and the on-device
// switches with what the backend is told.
#include "app/Providers/ProvidersFixture.h"
#include "app/StandInHooks.h"

#include "Providers/ProvidersManager.h"
#include "base/UserDefaults.h"
#include "model/ProviderType.h"
#include "support/FakeDeviceStores.h"
#include "views/AppNotification.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Of the three types only id 12 has both a displayName and a credentialType; id 13 lacks the name
// and id 14 the credential type. Tests that load this list expect exactly one type to be kept, so
// completing either of the other entries changes their counts.
constexpr const char* Types =
    R"([{"id":12,"uuid":"u-12","displayName":"Dropbox","credentialType":3},)"
    R"({"id":13,"uuid":"u-13","credentialType":4},{"id":14,"uuid":"u-14","displayName":"No type"}])";
// The second row is the only failed one and the only one with a providerTypeUuid, and its type 7
// does not occur in Types. It makes anyFailedProvider true until a reload answers with an empty
// list.
constexpr const char* Providers =
    R"([{"id":1,"providerType":12,"failed":false},)"
    R"({"id":2,"providerType":7,"failed":true,"providerTypeUuid":"23d3e99b-3603-5759-a476-0ac01e88c484"}])";
constexpr const char* Scopes = R"({"google":{"scopeByType":{}},"microsoft":{"scopeByType":{}}})";

// Places a manager between a scripted transport and fake permission stores. The environment, the
// screen hooks and the user defaults are shared by the whole process, so what SetUp installs has
// to be taken out again in TearDown.
class ProvidersManagerTest : public ProvidersFixture {
protected:
    // The order matters: flags, environment, hooks and observer are all in place before the
    // manager is made, so it cannot read a leftover flag or post a notification that goes
    // unrecorded.
    void SetUp() override {
        ProvidersFixture::SetUp();
        // The switch flags live in the standard defaults. One left on by an earlier test would
        // shift counts such as the single enabled provider expected after the lists load.
        for (const char* key : {"ActivatePhotosProvider", "ActivateContactsProvider",
                                "ActivateCalendarProvider", "ActivateLocationProvider"})
            base::UserDefaults::standard().removeObjectForKey(key);
        // The user and device ids come back in the backend requests checked below. The last
        // function reads the stores through this fixture, so the environment must not outlive it.
        ProvidersManager::setEnvironment({[] { return std::optional<std::string>("user-1"); },
                                          [] { return std::optional<std::string>("DEVICE-1"); },
                                          [this] { return stores; }});
        auto screens = test::standInProviderScreens();
        screens.askPermission = [this](const std::shared_ptr<views::ViewController>&,
                                       const std::string& question, std::function<void(bool)> answer) {
            questions.push_back(question);
            answer(sayYes);
        };
        screensInPlace.emplace(screens);
        // The sender is dereferenced as a string without a check, so this notification must carry
        // a string sender whenever it is posted during a test.
        token_ = base::NotificationCenter::defaultCenter().addObserver(
            ProvidersManager::UpdatedProvidersNotification, nullptr,
            [this](const base::Notification& n) { objects.push_back(*n.senderAs<std::string>()); });
        manager = ProvidersManager::make();
    }
    // The manager goes first, while the observer, environment and hooks it may use still exist.
    // The environment and the question hook both capture this fixture and are replaced before it
    // is destroyed.
    void TearDown() override {
        manager.reset();
        token_.cancel();
        ProvidersManager::setEnvironment({});
        screensInPlace.reset();
        ProvidersFixture::TearDown();
    }
    // Scripts the three answers one fetch needs. Each list can be replaced separately, so a test
    // names only what differs from the defaults.
    void scriptLists(const char* types = Types, const char* providers = Providers,
                     const char* scopes = Scopes) {
        fake->on("GET", "/Vello/getallprovidertypes/", FakeTransport::answer(200, types));
        fake->on("GET", "/Vello/getproviders/", FakeTransport::answer(200, providers));
        fake->on("GET", "/Vello/clientidsandscopes", FakeTransport::answer(200, scopes));
    }
    // The type list stands for the whole fetch, as a fetch asks for each of the three lists once.
    std::size_t listFetches() const { return count("/Vello/getallprovidertypes/"); }

    std::shared_ptr<ProvidersManager> manager;
    std::optional<test::HooksInPlace<ProviderHooks>> screensInPlace;
    // Holds the senders of the update notifications in the order posted: "all" when the lists have
    // loaded, "active" when a switch has changed.
    std::vector<std::string> objects;
    std::vector<std::string> questions;
    // Read anew at each question, so a test can change the answer between two switches.
    bool sayYes = true;
    std::shared_ptr<support::FakePhotoLibrary> photos = std::make_shared<support::FakePhotoLibrary>();
    std::shared_ptr<support::FakeContactStore> contacts = std::make_shared<support::FakeContactStore>();
    std::shared_ptr<support::FakeLocationManager> location = std::make_shared<support::FakeLocationManager>();
    // Must stay below photos, contacts and location: members are initialised in declaration order,
    // and this one copies those pointers. The manager therefore sees every status a test sets on
    // the fakes.
    ProvidersManager::PermissionStores stores{photos, contacts,
                                              std::make_shared<support::FakeCalendarStore>(), location};

private:
    base::ObserverToken token_;
};

TEST_F(ProvidersManagerTest, FetchesTenSecondsAfterStartThenEveryTenMinutesWhileInForeground) {
    fake->setFallback(FakeTransport::answer(200, "[]"));
    // The steps of 9.9 and 0.1 seconds put one check on each side of the ten-second start delay.
    advance(9.9);
    runUntilIdle();
    EXPECT_EQ(listFetches(), 0u);
    EXPECT_TRUE(manager->activeProviders().empty());
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(listFetches(), 1u);
    EXPECT_EQ(count("/Vello/getproviders/"), 1u);
    EXPECT_EQ(count("/Vello/clientidsandscopes"), 1u);
    // All the backend's answers were "[]", so the four on-device entries do not come from its
    // lists; they appear with the first fetch, as the empty check above shows.
    EXPECT_EQ(manager->activeProviders().size(), 4u);

    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidEnterBackground);
    advance(600);
    runUntilIdle();
    EXPECT_EQ(listFetches(), 1u);  // the tick passes without fetching
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    runUntilIdle();
    controller().setSessionId("sess-1");  // becoming active also renews the session
    EXPECT_EQ(listFetches(), 1u);         // becoming active waits for the next tick
    // This reaches the second tick after the first fetch, at 10 + 600 + 600 = 1210 seconds. The
    // tick at 610 seconds was skipped in the background and is not made up for.
    advance(600);
    runUntilIdle();
    EXPECT_EQ(listFetches(), 2u);
}

TEST_F(ProvidersManagerTest, ListsLoadWaitersRunOnceAndLookupsFindOnlyCompleteTypes) {
    scriptLists();
    int early = 0, late = 0;
    // Registered before any fetch, so the call has to be held until the lists are complete.
    manager->notifyWhenProvidersLoaded([&] { ++early; });
    manager->fetchProviders();
    // Starting a fetch does not complete it inside the call; the answers are handled when the
    // queue runs.
    EXPECT_FALSE(manager->providersLoaded());
    runUntilIdle();
    ASSERT_TRUE(manager->providersLoaded());
    EXPECT_EQ(early, 1);
    EXPECT_EQ(std::count(objects.begin(), objects.end(), "all"), 1);
    manager->notifyWhenProvidersLoaded([&] { ++late; });
    EXPECT_EQ(late, 1);  // ran before the call returned

    ASSERT_EQ(manager->providerTypes().size(), 1u);  // the two incomplete types are left out
    // The id is found whether it arrives as text or as a number. Two empty results would also be
    // equal, which is why the next check asks for a real one.
    EXPECT_EQ(manager->passiveProviderForId(base::Value("12")),
              manager->passiveProviderForId(base::Value(12)));
    EXPECT_TRUE(manager->passiveProviderForId(base::Value(12)));
    EXPECT_FALSE(manager->passiveProviderForId(base::Value(13)));
    EXPECT_FALSE(manager->providerForProviderUuid("u-14"));
    EXPECT_EQ(manager->providerForProviderUuid("u-12"), manager->providerForProviderId(base::Value(12.0)));
    // The incomplete types 13 and 14 and the unlisted type 7 are absent here, while userProviders
    // keeps both rows.
    EXPECT_EQ(manager->allPassiveProviders(), std::vector<base::Value>{base::Value(12)});
    EXPECT_EQ(manager->userProviders().size(), 2u);
    EXPECT_TRUE(manager->anyFailedProvider());
    EXPECT_TRUE(manager->multiServices().get("google").isDictionary());

    // The listed contacts source switched on locally, telling neither the backend nor the analytics.
    EXPECT_TRUE(manager->isActiveProviderEnabled("contacts"));
    EXPECT_FALSE(manager->isActiveProviderEnabled("photos"));
    EXPECT_EQ(ProvidersManager::numberOfActiveProvidersEnabled(), 1);
    EXPECT_EQ(count("/Vello/credentials"), 0u);

    // A reload posts "all" again while the lists stay loaded.
    fake->on("GET", "/Vello/getproviders/", FakeTransport::answer(200, "[]"));
    // Only the providers' answer has changed, to an empty list, so the failed row is gone
    // afterwards.
    manager->reloadProviders();
    runUntilIdle();
    EXPECT_EQ(std::count(objects.begin(), objects.end(), "all"), 2);
    EXPECT_FALSE(manager->anyFailedProvider());
}

TEST_F(ProvidersManagerTest, AFailedListKeepsThePreviousOneAndStillCompletes) {
    scriptLists();
    manager->fetchProviders();
    runUntilIdle();
    // Three kinds of failure at once: an error status with a body, a good status with unreadable
    // JSON, and an error status without a body. Each must leave its own list as the first fetch
    // filled it.
    fake->on("GET", "/Vello/getallprovidertypes/", FakeTransport::answer(500, "broken"));
    fake->on("GET", "/Vello/getproviders/", FakeTransport::answer(200, "not json"));
    fake->on("GET", "/Vello/clientidsandscopes", FakeTransport::answer(500));
    int waiter = 0;
    manager->fetchProviders();
    // The lists were loaded before, so the waiter need not wait for this fetch. The test asks only
    // that it runs exactly once, failure or not.
    manager->notifyWhenProvidersLoaded([&] { ++waiter; });
    runUntilIdle();
    EXPECT_EQ(waiter, 1);
    EXPECT_EQ(manager->providerTypes().size(), 1u);
    EXPECT_EQ(manager->userProviders().size(), 2u);
    EXPECT_TRUE(manager->multiServices().get("microsoft").isDictionary());
}

TEST_F(ProvidersManagerTest, ARecordsTypeIsAnsweredOnceTheTypesAreListed) {
    std::vector<std::string> answers;
    // Asks for the type of a record that carries nothing but a type uuid, and notes the name or
    // "none". The display name can be dereferenced because types without one are not kept.
    auto find = [&](const char* uuid) {
        manager->findProviderTypeOfDent(
            Dent::withDictionary({{"providerTypeUuid", uuid}}),
            [&answers](ProviderTypePtr type) { answers.push_back(type ? *type->displayName() : "none"); });
    };
    // The first ask fetches the lists before the schedule does; a first list that fails still answers the
    // records waiting for it (with nothing known).
    fake->on("GET", "/Vello/getallprovidertypes/", FakeTransport::answer(500, "broken"));
    fake->setFallback(FakeTransport::answer(200, "[]"));
    find("u-12");
    find("u-12");
    EXPECT_TRUE(answers.empty());
    runUntilIdle();
    // Both asks were waiting at the same time and share a single fetch.
    EXPECT_EQ(listFetches(), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{"none", "none"}));

    scriptLists();
    manager->fetchProviders();
    find("u-12");  // answered at once from the list held while the next one loads
    runUntilIdle();
    find("u-12");
    find("u-99");
    // The first two come from the failed list, the third from the empty list still held during the
    // second fetch. After that fetch u-12 is known and u-99 is not.
    EXPECT_EQ(answers, (std::vector<std::string>{"none", "none", "none", "Dropbox", "none"}));
}

TEST_F(ProvidersManagerTest, AnswersOfASupersededFetchChangeNothing) {
    // Holding the answers back lets the second fetch start while the first is still open.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    manager->fetchProviders();
    manager->fetchProviders();
    scriptLists(Types, "[]", Scopes);
    // The two sets differ in their type, u-12 against u-20, so the type that remains tells which
    // fetch was used. Only the later one may fill the lists, and "all" is posted once for the two
    // fetches.
    scriptLists(R"([{"id":20,"uuid":"u-20","displayName":"Mail","credentialType":4}])", "[]", "{}");
    fake->deliverAll();
    runUntilIdle();
    ASSERT_EQ(manager->providerTypes().size(), 1u);
    EXPECT_TRUE(manager->providerForProviderUuid("u-20"));
    EXPECT_EQ(std::count(objects.begin(), objects.end(), "all"), 1);
}

TEST_F(ProvidersManagerTest, SwitchChangesWriteTheFlagPostActiveAndTellTheBackend) {
    fake->setFallback(FakeTransport::answer(200, "ok"));
    manager->fetchProviders();
    runUntilIdle();
    // Loading has already posted, so the record is emptied to compare only what the switch posts.
    objects.clear();
    // This local hides the fixture's fake photo library of the same name for the rest of the test.
    const auto* photos = manager->activeProviderForId("photos");
    ASSERT_TRUE(photos);
    EXPECT_FALSE(manager->activeProviderForId("music"));
    manager->changeActiveProvider(*photos, ProvidersManager::SwitchOn, ProvidersManager::NotLogged);
    runUntilIdle();
    EXPECT_TRUE(ProvidersManager::isActiveProviderWithTypeEnabled(0));
    EXPECT_EQ(objects, std::vector<std::string>{"active"});
    auto posts = fake->requests("POST", "/Vello/credentials");
    ASSERT_EQ(posts.size(), 1u);
    auto body = base::Json::parse(posts[0].body.toString());
    ASSERT_TRUE(body);
    // The whole body is compared, so an additional key fails the test just as a wrong value does.
    EXPECT_EQ(*body,
              base::Value(base::Dictionary{{"uuid", "user-1"},
                                           {"credential_type", 17},
                                           {"provider_type_uuid", "d79bb92f-e3d2-5e26-859b-2146b144d8be"},
                                           {"device_uuid", "DEVICE-1"}}));

    // The entry is looked up again so that the test does not depend on the earlier pointer
    // surviving the change.
    manager->changeActiveProvider(*manager->activeProviderForId("photos"), ProvidersManager::SwitchOff,
                                  ProvidersManager::NotLogged);
    runUntilIdle();
    EXPECT_FALSE(manager->isActiveProviderEnabled("photos"));
    // The path is made of the session id, the same type uuid as in the body above, and the device
    // id.
    EXPECT_EQ(count("/Vello/removeproviderbytype/sess-1/d79bb92f-e3d2-5e26-859b-2146b144d8be/DEVICE-1"), 1u);

    // Sets the flag behind the manager's back, so there is a switch to turn off. The request count
    // taken next shows that turning all off sends nothing to the backend.
    base::UserDefaults::standard().setBool("ActivateLocationProvider", true);
    const std::size_t sentBefore = fake->requestCount();
    manager->turnOffAllActiveProviders();
    runUntilIdle();
    EXPECT_EQ(ProvidersManager::numberOfActiveProvidersEnabled(), 0);
    EXPECT_EQ(fake->requestCount(), sentBefore);
}

TEST_F(ProvidersManagerTest, SwitchingOnAsksOnlyWhileThePermissionIsUndecided) {
    fake->setFallback(FakeTransport::answer(200, "ok"));
    manager->fetchProviders();
    runUntilIdle();
    using A = device::AuthorizationStatus;
    // Status is what both stores report, sayYes answers the app's own question, and grants answers
    // the system's dialog for contacts. questionsAsked counts only the app's question.
    struct Case {
        const char* id;
        A status;
        bool grants, sayYes;
        std::size_t questionsAsked;
        bool allowed;
    } cases[] = {
        {"photos", A::Denied, false, true, 0, true},  // decided earlier: on, the warning shows the rest
        {"contacts", A::NotDetermined, true, false, 1, false},  // "No": the system is not asked
        {"contacts", A::NotDetermined, false, true, 1, false},  // refused in the system dialog
        {"contacts", A::NotDetermined, true, true, 1, true},
    };
    for (const auto& c : cases) {
        // An allowed case leaves its switch on, so the flags are cleared before the next one
        // starts.
        base::UserDefaults::standard().removeObjectForKey("ActivatePhotosProvider");
        base::UserDefaults::standard().removeObjectForKey("ActivateContactsProvider");
        photos->status = contacts->status = c.status;
        contacts->grants = c.grants;
        sayYes = c.sayYes;
        questions.clear();
        // Requests add up over the cases, so each case is measured from its own starting count:
        // one more when allowed, none otherwise.
        const std::size_t posts = fake->requests("POST", "/Vello/credentials").size();
        // An empty optional equals neither true nor false, so a completion that is never called
        // fails the comparison too.
        std::optional<bool> allowed;
        manager->changeActiveProvider(c.id, ProvidersManager::SwitchOn, ProvidersManager::Logged,
                                      [&](bool ok) { allowed = ok; });
        runUntilIdle();
        EXPECT_EQ(allowed, c.allowed) << c.id;
        EXPECT_EQ(questions.size(), c.questionsAsked) << c.id;
        EXPECT_EQ(manager->isActiveProviderEnabled(c.id), c.allowed) << c.id;
        EXPECT_EQ(fake->requests("POST", "/Vello/credentials").size(), posts + (c.allowed ? 1 : 0)) << c.id;
    }
    EXPECT_EQ(questions.back(), "This will require access to your contacts. Is that OK?");

    // Off never asks and completes YES; an unknown row never completes.
    std::optional<bool> off, unknown;
    manager->changeActiveProvider("contacts", ProvidersManager::SwitchOff, ProvidersManager::NotLogged,
                                  [&](bool ok) { off = ok; });
    manager->changeActiveProvider("music", ProvidersManager::SwitchOn, ProvidersManager::NotLogged,
                                  [&](bool ok) { unknown = ok; });
    runUntilIdle();
    EXPECT_EQ(off, true);
    // An optional holding false would still count as true here, so this passes only if the
    // completion was not called at all.
    EXPECT_FALSE(unknown);
}

TEST_F(ProvidersManagerTest, LocationPromptCompletesOnceAndOnlyAlwaysCounts) {
    manager->fetchProviders();
    runUntilIdle();
    location->status = device::AuthorizationStatus::NotDetermined;
    // A list rather than a flag, so that a second call of the completion would show.
    std::vector<bool> answers;
    manager->confirmPermission(3, [&](bool ok) { answers.push_back(ok); });
    runUntilIdle();
    EXPECT_EQ(questions, std::vector<std::string>{"This will require monitoring your location. Is that OK?"});
    location->changeAuthorization(device::AuthorizationStatus::NotDetermined);  // the first report is ignored
    runUntilIdle();
    EXPECT_TRUE(answers.empty());
    // Permission for use in the foreground alone answers false. The full authorization that
    // follows comes too late and must not call the completion again.
    location->changeAuthorization(device::AuthorizationStatus::AuthorizedWhenInUse);
    location->changeAuthorization(device::AuthorizationStatus::Authorized);
    runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

}  // namespace
}  // namespace murvel
