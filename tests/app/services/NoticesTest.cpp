// Notices: display order, the queue's identity rules and close blocks, categories, push kinds, the
// unregistered date that follows credential changes, and the pending deep link.
#include <gtest/gtest.h>

#include <algorithm>

#include "LoginController.h"
#include "Vello/CredentialsHelper.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "model/HTMLColor.h"
#include "model/Notice.h"
#include "services/DeepLinkManager.h"
#include "services/NoticesManager.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

NoticePtr notice(const char* text, Notice::CloseBlock close = nullptr) {
    return Notice::noticeWithMessage(gfx::AttributedString(text), std::move(close));
}

class NoticesTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        LoginController::controller().reset();
        queue = NoticesManager::make();
        observation = queue->observe("notices", [this] { ++changes; });
    }
    void TearDown() override { LoginController::controller().reset(); }

    std::vector<NoticePtr> queued() const { return queue->notices().value_or(std::vector<NoticePtr>{}); }
    // The notice the views show: the last of the queue sorted by display rank.
    NoticePtr shown() const {
        auto all = queued();
        std::stable_sort(all.begin(), all.end(), Notice::ordersBefore);
        return all.empty() ? nullptr : all.back();
    }

    support::TempAppFolderScope folder;
    std::shared_ptr<NoticesManager> queue;
    base::Subscription observation;
    int changes = 0;
};

TEST_F(NoticesTest, DefaultsAndDisplayRank) {
    auto early = notice("provider attached");
    early->setPriority(Notice::RaisedPriority);
    advance(1);
    auto late = notice("preferences saved");
    EXPECT_TRUE(late->closableByUser());
    EXPECT_EQ(late->priority(), 800);
    EXPECT_EQ(late->category(), 0);
    EXPECT_FALSE(late->icon());
    EXPECT_FALSE(late->onClick());
    EXPECT_EQ(HTMLColor::htmlColor(late->color()),
              HTMLColor::htmlColor(*HTMLColor::colorWithHTMLColor("474258")));

    // Higher priority wins over newer; at equal priority the newer wins; the same instant ranks the same.
    EXPECT_GT(early->compare(*late), 0);
    advance(1);
    auto later = notice("later");
    EXPECT_LT(late->compare(*later), 0);
    auto twin = notice("same instant");
    EXPECT_EQ(later->compare(*twin), 0);

    for (const auto& n : {early, late, later}) queue->postNotice(n);
    EXPECT_EQ(shown(), early);
    queue->suppressNotice(early);
    EXPECT_EQ(shown(), later);
}

TEST_F(NoticesTest, QueueKeepsIdentityAndRunsCloseBlocksOnEverySuppression) {
    int closed = 0;
    auto a = notice("a", [&] { ++closed; });
    auto b = notice("b");
    auto equalToA = notice("a");

    queue->suppressNotice(nullptr);  // changes nothing but is announced
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(queue->notices());

    queue->postNotice(a);
    queue->postNotice(b);
    queue->postNotice(a);  // moves to the end, once
    queue->postNotice(equalToA);
    EXPECT_EQ(queued(), (std::vector<NoticePtr>{b, a, equalToA}));

    queue->suppressNotice(a);
    queue->suppressNotice(a);  // no longer queued: still announced, the block still runs
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(queued(), (std::vector<NoticePtr>{b, equalToA}));
    EXPECT_EQ(changes, 7);

    // A close block may post to the queue it is closed by.
    auto chained = notice("chained", [&] { queue->postNotice(a); });
    queue->postNotice(chained);
    queue->suppressNotice(chained);
    EXPECT_EQ(queued(), (std::vector<NoticePtr>{b, equalToA, a}));

    // The usual five-second lifetime.
    queue->dismissNoticeAfter(b, 5);
    advance(4.9);
    EXPECT_EQ(queued().front(), b);
    advance(0.1);
    EXPECT_EQ(queued(), (std::vector<NoticePtr>{equalToA, a}));
}

TEST_F(NoticesTest, CategoriesAndPushKinds) {
    auto plain = notice("plain");
    auto other = notice("other");
    other->setCategory(1);
    queue->postNotice(plain);
    queue->postNotice(other);
    auto account = notice("account");
    queue->setActiveAccountNotice(account);
    auto zero = queue->noticesForCategory(0);
    EXPECT_EQ(zero.size(), 2u);
    EXPECT_NE(std::find(zero.begin(), zero.end(), account), zero.end());
    EXPECT_EQ(queue->noticesForCategory(1), (std::vector<NoticePtr>{other}));
    EXPECT_TRUE(queue->noticesForCategory(2).empty());

    EXPECT_TRUE(queue->allowsPushNotificationOfKind("info"));
    queue->addFilteredPushNotificationKind("info");
    queue->addFilteredPushNotificationKind("info");
    EXPECT_FALSE(queue->allowsPushNotificationOfKind("info"));
    queue->removeFilteredPushNotificationKind("info");  // takes every equal entry
    EXPECT_TRUE(queue->allowsPushNotificationOfKind("info"));
}

TEST_F(NoticesTest, UnregisteredDateFollowsTheCredentials) {
    auto& defaults = base::UserDefaults::standard();
    const auto stored = defaults.objectForKey(NoticesManager::ObservedUnregisteredDateKey);
    ASSERT_FALSE(stored.isNull());  // noted at creation: no account
    EXPECT_DOUBLE_EQ(stored.doubleValue(), clock().now());

    advance(100);
    base::NotificationCenter::defaultCenter().post("UpdatedCredentials");
    EXPECT_EQ(defaults.objectForKey(NoticesManager::ObservedUnregisteredDateKey),
              stored);  // the first date stays

    int closed = 0;
    queue->setActiveAccountNotice(notice("attach an account", [&] { ++closed; }));
    CredentialsHelper::updateOrAddCredentialsWithUserid(
        "USER-1", [] {}, [](const std::string&) {});
    CredentialsHelper::updateOrAddCredentialsWithUuid(
        base::Data("ACC-1"), "Ann", std::nullopt, [] {}, [](const std::string&) {});
    ASSERT_TRUE(LoginController::controller().credentials());
    base::NotificationCenter::defaultCenter().post("UpdatedCredentials");
    EXPECT_TRUE(defaults.objectForKey(NoticesManager::ObservedUnregisteredDateKey).isNull());
    EXPECT_FALSE(queue->activeAccountNotice());
    EXPECT_EQ(closed, 1);
}

TEST(DeepLinkManagerTest, HoldsOneKnownToken) {
    DeepLinkManager links;
    EXPECT_EQ(DeepLinkManager::tokenNumberForToken("feed"), 0);
    EXPECT_EQ(DeepLinkManager::tokenNumberForToken("statistics"), 9);
    EXPECT_EQ(DeepLinkManager::tokenNumberForToken(""), -1);
    EXPECT_FALSE(links.isDeepLinkRequested());

    links.requestDeepLink("places");
    links.requestDeepLink("Places");
    links.requestDeepLink("nowhere");
    EXPECT_TRUE(links.isDeepLinkRequested());
    EXPECT_EQ(links.deepLinkStartViewId(), "places");
    EXPECT_EQ(links.deepLinkStartViewId(), "places");  // reading does not clear it
    links.requestDeepLink("tags");
    EXPECT_EQ(links.deepLinkStartViewId(), "tags");
    // The side menu's screens are kept too: the root container opens them over the primary view.
    for (const char* screen : {"connect", "account", "settings", "statistics"}) {
        links.requestDeepLink(screen);
        EXPECT_EQ(links.deepLinkStartViewId(), screen);
    }
    links.resetDeepLink();
    EXPECT_FALSE(links.deepLinkStartViewId());
}

}  // namespace
}  // namespace murvel
