// Server-side preferences: tables, the local mirror, updates read back, and fetches that fail and retry.
#include <gtest/gtest.h>

#include "../Vello/VelloFixture.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "model/CheckPointSupervisor.h"
#include "model/PreferencesManager.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Seven entries, of which five are kept: the bare string and the object without a name are
// dropped. The kept ones mix types on purpose: a group id as number or text, hidden as boolean or
// text, a value as text or number, and a null field.
const char* kList = R"([
  {"name":"startview","value":"feed","type":"viewname","displayName":"Start","groupId":2,"groupName":"General"},
  {"name":"language","value":"de_CH","type":"locale","groupId":"1","groupName":"Region","hidden":false},
  {"name":"mobiledata","value":"true","type":"boolean","groupId":2,"groupName":"General","extra":null},
  {"name":"category-mail","value":"false","groupId":3,"groupName":"Secret","hidden":"true"},
  {"name":"secret2","value":1,"groupId":3,"hidden":true},
  "junk", {"value":"no name"}
])";

class PreferencesManagerTest : public VelloFixture {
protected:
    // The defaults, the checkpoints and the notification centre are shared by the whole process,
    // so each test starts with an in-memory store and cleared checkpoints. The observer is
    // registered before a manager exists, so that the first change is counted as well.
    void SetUp() override {
        VelloFixture::SetUp();
        base::UserDefaults::install(base::UserDefaults::inMemory());
        CheckPointSupervisor::getSingletonInstance().reset();
        changed = base::NotificationCenter::defaultCenter().addObserver(
            PreferencesManager::ChangedNotification, nullptr,
            [this](const base::Notification&) { ++notifications; });
    }
    // Undoes the set-up in reverse. The observer goes first because its callback writes to this
    // fixture, and the manager goes before the defaults are taken away from under it.
    void TearDown() override {
        changed.cancel();
        manager.reset();
        base::UserDefaults::install(nullptr);
        CheckPointSupervisor::getSingletonInstance().reset();
        VelloFixture::TearDown();
    }
    // The answer has to be in place before make(), which starts the first fetch by itself.
    void load(const char* list = kList) {
        fake->respond("GET", "/Vello/preferences/", 200, list);
        manager = PreferencesManager::make();
        runUntilIdle();
    }
    std::size_t gets() const { return fake->requests("GET").size(); }

    std::shared_ptr<PreferencesManager> manager;
    // The checkpoint is reached only through a fetch that succeeds, which makes it the sign that
    // retries can stop.
    static bool loaded() {
        return CheckPointSupervisor::getSingletonInstance().allCheckPointsReached({"preferencesLoaded"});
    }
    int notifications = 0;
    base::ObserverToken changed;
};

TEST_F(PreferencesManagerTest, GroupsInOrderOfFirstAppearanceWithoutHiddenItems) {
    load();
    auto groups = manager->groups();
    // Group 2 comes before group 1 because startview stands first in the list; the ids are not
    // sorted. mobiledata joins group 2 although the language entry lies between them.
    ASSERT_EQ(groups.size(), 2u);  // group 3 has only hidden items
    EXPECT_EQ(groups[0].groupId(), 2);
    EXPECT_EQ(groups[0].groupName(), "General");
    ASSERT_EQ(groups[0].preferences().size(), 2u);
    EXPECT_EQ(groups[0].preferences()[1].name(), "mobiledata");
    EXPECT_EQ(groups[1].groupId(), 1);
    EXPECT_FALSE(groups[0].preferences()[1].values().find("extra"));  // nulls dropped on receipt

    EXPECT_EQ(manager->stringForKey("startview"), "feed");
    EXPECT_EQ(manager->localeForKey("language").identifier(), "de_CH");
    // Hidden items: only the readers with a default see them.
    EXPECT_EQ(manager->stringForKey("category-mail"), std::nullopt);
    // secret2 has the value 1, which would read as true, but the reader without a default treats a
    // hidden item as absent and answers false.
    EXPECT_FALSE(manager->booleanForKey("secret2"));
    EXPECT_EQ(manager->stringForKey("category-mail", "x"), "false");
    // The default is used only if the name is unknown: the stored 1 beats the default false here,
    // while category-photo is not in the list and takes its default true.
    EXPECT_TRUE(manager->booleanForKey("secret2", false));
    EXPECT_TRUE(manager->booleanForKey("category-photo", true));
    // The raw list still holds the hidden items; only the grouping and the readers without a
    // default leave them out.
    EXPECT_EQ(manager->rawPreferences().size(), 5u);

    EXPECT_TRUE(loaded());
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(manager->isFetching());
    EXPECT_EQ(sentPath(0), "preferences/session-1234");
}

TEST_F(PreferencesManagerTest, AGroupIdNoIntegerHoldsIsNoId) {
    // 1e30 and -1e300 fit no integer, so they must be caught before the conversion, which C++
    // leaves undefined for such values. 2.7 is in range and is cut to 2.
    load(R"([{"name":"a","value":"1","groupId":1e30,"groupName":"Far"},)"
         R"({"name":"b","value":"1","groupId":-1e300,"groupName":"Farther"},)"
         R"({"name":"c","value":"1","groupId":2.7,"groupName":"Two"}])");
    auto groups = manager->groups();
    ASSERT_EQ(groups.size(), 2u);  // the two out of range share the id 0
    EXPECT_EQ(groups[0].groupId(), 0);
    EXPECT_EQ(groups[0].preferences().size(), 2u);
    EXPECT_EQ(groups[1].groupId(), 2);
}

TEST_F(PreferencesManagerTest, LocalMirrorOfMobileDataWins) {
    // The server's list says true. The local value wins in both readers, and the text reader gives
    // it as "false", the same form as the server's values.
    base::UserDefaults::standard().setBool("mobiledata", false);
    load();
    EXPECT_FALSE(manager->booleanForKey("mobiledata"));
    EXPECT_EQ(manager->stringForKey("mobiledata", ""), "false");
}

TEST_F(PreferencesManagerTest, UpdatePostsChangedItemsAndReadsTheListBack) {
    load();
    fake->respond("POST", "/Vello/preferences/", 200, "ok");
    fake->respond("GET", "/Vello/preferences/", 200, kList);
    std::vector<bool> results;
    // Of the four items only mobiledata is posted: startview already has the value feed,
    // category-mail is hidden, and unknown is not in the list. So a caller may pass a whole form
    // without sorting out what changed.
    manager->updatePreferences(
        {{"startview", "feed"}, {"mobiledata", "false"}, {"category-mail", "true"}, {"unknown", "1"}},
        [&](bool ok) { results.push_back(ok); });
    runUntilIdle();
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(base::UserDefaults::standard().objectForKey("mobiledata"),
              base::Value(false));  // the mirror is written and the item still posted
    auto post = fake->requests("POST").at(0);
    auto body = base::Json::parse(post.body.view());
    ASSERT_TRUE(body && body->isArray());
    ASSERT_EQ(body->array().size(), 1u);
    EXPECT_EQ(*body->array()[0].getDictionary()->getString("name"), "mobiledata");
    EXPECT_EQ(*body->array()[0].getDictionary()->getString("value"), "false");
    // One fetch from load() and one after the post. Each received list raises one notification,
    // hence two of these as well.
    EXPECT_EQ(gets(), 2u);
    EXPECT_EQ(notifications, 2);
}

TEST_F(PreferencesManagerTest, UnchangedValuesPostAnEmptyListAndFailuresReportNo) {
    load();
    fake->respond("POST", "/Vello/preferences/", 500);
    fake->respond("GET", "/Vello/preferences/", 200, kList);
    std::vector<bool> results;
    manager->updatePreferences({{"startview", "feed"}}, [&](bool ok) { results.push_back(ok); });
    runUntilIdle();
    // The post is made even when nothing differs, with an empty array as its body. The callback
    // therefore reports the server's answer in this case too.
    EXPECT_EQ(fake->requests("POST").at(0).body.toString(), "[]");
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(gets(), 2u);  // read back after the failure too
}

TEST_F(PreferencesManagerTest, FailedFetchIsRetriedUntilPreferencesLoaded) {
    fake->respond("GET", "/Vello/preferences/", 500);
    manager = PreferencesManager::make();
    runUntilIdle();
    EXPECT_FALSE(loaded());
    EXPECT_FALSE(manager->isFetching());
    fake->respond("GET", "/Vello/preferences/", 502);
    // The first retry is due 2 s after the failure and the second 4 s after the next one, so 3.9 s
    // is still too early and another 0.1 s triggers it.
    advance(2);
    EXPECT_EQ(gets(), 2u);
    fake->respond("GET", "/Vello/preferences/", 200, kList);
    advance(3.9);
    EXPECT_EQ(gets(), 2u);  // the delay doubles
    advance(0.1);
    EXPECT_EQ(gets(), 3u);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(manager->groups().size(), 2u);
}

TEST_F(PreferencesManagerTest, ActivationDuringAFetchStartsNoSecondOne) {
    // Manual delivery holds the first request open, so the activation arrives while a fetch is
    // running. Once that fetch is answered, the next activation starts a new one.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    manager = PreferencesManager::make();
    post(PreferencesManager::ApplicationDidBecomeActive);
    EXPECT_EQ(fake->requestCount(), 1u);
    fake->enqueue(FakeTransport::answer(200, kList));
    fake->deliverAll();
    runUntilIdle();
    post(PreferencesManager::ApplicationDidBecomeActive);
    EXPECT_EQ(fake->requestCount(), 2u);
}

TEST_F(PreferencesManagerTest, AnUnansweredFetchIsAbandonedAndRetried) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    manager = PreferencesManager::make();
    // After 120 s without an answer the fetch no longer counts as running, otherwise it would
    // block later ones for good. The retry follows after the same first delay of 2 s as for a
    // failed fetch.
    advance(120);
    EXPECT_FALSE(manager->isFetching());
    advance(2);
    EXPECT_EQ(fake->requestCount(), 2u);
}

TEST(PreferenceValueTest, BooleanReading) {
    // Leading spaces and letter case do not matter. A text of digits is true if one of them is not
    // zero, so "-007" is true and "000" false. Numbers are true unless zero, even 0.5. An array
    // has no reading as a boolean, which is kept apart from false.
    struct Case {
        base::Value value;
        std::optional<bool> expected;
    } cases[] = {{"true", true},
                 {"false", false},
                 {"  Yes", true},
                 {"no", false},
                 {"-007", true},
                 {"000", false},
                 {"", false},
                 {1, true},
                 {0, false},
                 {0.5, true},
                 {base::Array{}, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesManager::booleanValue(c.value), c.expected) << c.value.description();
}

}  // namespace
}  // namespace murvel
