/*
 * Checks which observers a post reaches, by name and sender, and how registration, removal and
 * delivery work together. Registering returns a token that keeps the observer in place until it is
 * cancelled or destroyed. Most tests run on the fixture's manual clock and compare a log of the
 * calls in order. The last one uses real threads, because it is about removal and posting at the
 * same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "support/ManualClockFixture.h"

namespace {

using base::Dictionary;
using base::Notification;
using base::NotificationCenter;
using base::ObserverToken;

class NotificationCenterTest : public support::ManualClockFixture {
protected:
    NotificationCenter center;
    std::vector<std::string> log;
    // The returned callback keeps its own copy of the label but writes to the fixture's log. That
    // works because the tokens are locals of the test and end before the fixture does.
    NotificationCenter::Callback note(std::string who) {
        return [this, who](const Notification& n) { log.push_back(who + ":" + n.name); };
    }
};

TEST_F(NotificationCenterTest, MatchesByNameAndSender) {
    // A sender counts only by its address here, so two plain integers will do.
    int senderA = 0, senderB = 0;
    // Keeping the tokens in a vector keeps all four observers registered, since a dropped token
    // removes its observer.
    std::vector<ObserverToken> tokens;
    tokens.push_back(center.addObserver("UpdatedSession", nullptr, note("any-sender")));
    tokens.push_back(center.addObserver("UpdatedSession", &senderA, note("from-a")));
    // An empty name matches every name, just as a null sender matches every sender.
    tokens.push_back(center.addObserver("", &senderB, note("all-names-from-b")));
    tokens.push_back(center.addObserver("InvalidSession", nullptr, note("invalid")));

    center.post("UpdatedSession", &senderA);
    center.post("UpdatedSession", &senderB);
    center.post("UpdatedSession");
    center.post("InvalidSession", &senderB);

    // Within one post the calls follow the order of registration. The post without a sender
    // reaches only the observer that asks for no particular one.
    EXPECT_EQ(log, (std::vector<std::string>{"any-sender:UpdatedSession", "from-a:UpdatedSession",  // from a
                                             "any-sender:UpdatedSession",
                                             "all-names-from-b:UpdatedSession",  // from b
                                             "any-sender:UpdatedSession",        // no sender
                                             "all-names-from-b:InvalidSession", "invalid:InvalidSession"}));
}

TEST_F(NotificationCenterTest, DeliversSenderAndUserInfo) {
    auto sender = std::make_shared<std::string>("request");
    std::optional<Notification> received;
    auto token =
        center.addObserver("UpdatedSession", sender.get(), [&](const Notification& n) { received = n; });
    // The post passes the shared pointer, while the observer was registered with the plain address
    // from it. Both must count as the same sender.
    center.post("UpdatedSession", sender, Dictionary{{"reason", 1}});
    ASSERT_TRUE(received);
    EXPECT_EQ(received->object(), sender.get());
    EXPECT_EQ(*received->senderAs<std::string>(), "request");
    EXPECT_EQ(received->userInfo.get("reason"), base::Value(1));
}

TEST_F(NotificationCenterTest, TokenRemovesTheObserver) {
    {
        // This observer is removed by the end of the token's scope, the next one by an explicit
        // cancel().
        auto token = center.addObserver("n", nullptr, note("scoped"));
        center.post("n");
    }
    center.post("n");
    auto token = center.addObserver("n", nullptr, note("cancelled"));
    token.cancel();
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"scoped:n"}));
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    // The callback cancels and assigns these tokens by reference, so they have to exist before it
    // does.
    ObserverToken first, second, third, late;
    first = center.addObserver("n", nullptr, [&](const Notification&) {
        log.push_back("first");
        first.cancel();                                         // itself
        third.cancel();                                         // a later one: not called any more
        late = center.addObserver("n", nullptr, note("late"));  // added now: only for the next post
    });
    second = center.addObserver("n", nullptr, note("second"));
    third = center.addObserver("n", nullptr, note("third"));
    center.post("n");
    center.post("n");
    // In the first post the third observer is dropped before its turn and the late one is not yet
    // called. The second post reaches the two that remain, again in order of registration.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second:n", "second:n", "late:n"}));
}

TEST_F(NotificationCenterTest, DeliversOnTheObserversQueue) {
    auto queue = base::DispatchQueue::serial("observer");
    bool onQueue = false;
    auto token = center.addObserver("n", nullptr, queue, [&](const Notification& n) {
        onQueue = queue->isCurrent();
        log.push_back("queued:" + n.name);
    });
    auto removed = center.addObserver("n", nullptr, queue, note("removed before delivery"));
    center.post("n");
    // The post came from outside the observer's queue, so the callbacks are only queued and
    // nothing has run yet.
    EXPECT_TRUE(log.empty());
    // Its delivery is already waiting at this point, and removal must still keep it from being
    // called.
    removed.cancel();
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"queued:n"}));
    EXPECT_TRUE(onQueue);

    queue->sync([&] { center.post("n"); });  // posted on the observer's own queue: delivered at once
    EXPECT_EQ(log.size(), 2u);
}

TEST(NotificationCenterThreadsTest, PostsFromSeveralThreadsAndRemovalWaitsForRunningCallbacks) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> calledAfterRemoval{false};
    // Sets the flag if a call still runs after the removal is known to be complete. The counters
    // are atomic because four threads may be in here at once.
    auto token = center.addObserver("tick", nullptr, [&](const Notification&) {
        ++delivered;
        if (removed.load()) calledAfterRemoval = true;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) center.post("tick");
        });
    }
    while (delivered.load() < 200) std::this_thread::yield();
    // By now 200 of the 2000 posts have been delivered, so removal normally meets threads that are
    // still posting. cancel() must wait for callbacks already running. If it returned earlier, one
    // of them could read the flag set on the next line and count as a late call.
    token.cancel();
    removed = true;
    for (auto& p : posters) p.join();
    EXPECT_FALSE(calledAfterRemoval.load());

    std::atomic<int> counted{0};
    auto counter = center.addObserver("tick", nullptr, [&](const Notification&) { ++counted; });
    posters.clear();
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 250; ++i) center.post("tick");
        });
    }
    for (auto& p : posters) p.join();
    // Four threads with 250 posts each make 1000, and no delivery may be lost or doubled.
    EXPECT_EQ(counted.load(), 1000);
}

}  // namespace
