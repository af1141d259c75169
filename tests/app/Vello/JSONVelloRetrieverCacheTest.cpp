// The shared JSON request cache: one request per key in flight, 60 s of reuse, failures not kept.
#include <gtest/gtest.h>

#include "Vello/JSONVelloRetrieverCache.h"
#include "VelloFixture.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Manual delivery holds an answer back until answer() releases it, which lets a test place a
// second ask while the first request is still in flight. The cache is a singleton, so it is
// cleared before and after a test to keep stored answers out of the next one.
class CacheTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        fake->setDelivery(FakeTransport::Delivery::Manual);
        cache().clearCache();
    }
    void TearDown() override {
        cache().clearCache();
        VelloFixture::TearDown();
    }
    static JSONVelloRetrieverCache& cache() { return JSONVelloRetrieverCache::getSingletonInstance(); }
    // The label is appended when the callback runs, not when the request is made, so answers shows
    // the order of delivery.
    void ask(const std::string& label, std::vector<std::string> query = {"1700000000", "month", "UTC"}) {
        cache().doCommand("querytimeclusters", query, owner, [this, label](const JSONVelloRetriever::Ptr& r) {
            answers.push_back(label + (r->response() ? ":ok" : ":nil"));
        });
    }
    void answer(long status, std::string body = R"({"dentClusters":[]})") {
        fake->enqueue(FakeTransport::answer(status, std::move(body)));
        fake->deliverAll();
        runUntilIdle();
    }

    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::vector<std::string> answers;
};

TEST_F(CacheTest, AsksWhileInFlightShareOneRequest) {
    ask("a");
    advance(1);
    ask("b");
    EXPECT_EQ(sent(), 1u);
    EXPECT_TRUE(answers.empty());
    answer(200);
    EXPECT_EQ(answers, (std::vector<std::string>{"a:ok", "b:ok"}));
    EXPECT_EQ(sentPath(0), "querytimeclusters/session-1234/1700000000/month/UTC");
}

// With the answer at 0 s, b reuses it at 59 s and c at 118 s, because a reuse restarts the window.
// At 178 s, 60 s after c, the entry has expired and d sends a second request.
TEST_F(CacheTest, ReuseFor59SecondsAfterLastUseThenExpiry) {
    ask("a");
    answer(200);
    advance(59);
    ask("b");  // reused, restarts the window
    EXPECT_EQ(answers.back(), "b:ok");
    advance(59);
    ask("c");
    EXPECT_EQ(answers.back(), "c:ok");
    EXPECT_EQ(sent(), 1u);
    advance(60);
    ask("d");
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(answers.size(), 3u);  // d waits for its own request
}

TEST_F(CacheTest, KeysDifferByEveryParameterAndClearForgets) {
    ask("a");
    ask("b", {"1700000000", "month", "Europe%2FZurich"});
    EXPECT_EQ(sent(), 2u);
    answer(200);
    cache().clearCache();
    ask("c");
    EXPECT_EQ(sent(), 3u);
    // The command and an equals sign come first, then the parameters joined by slashes. A slash
    // inside a parameter is passed escaped, as in Europe%2FZurich above, so it cannot be taken for
    // a separator.
    EXPECT_EQ(JSONVelloRetrieverCache::cacheKey("querytimeclusters", {"1", "month", "UTC"}),
              "querytimeclusters=1/month/UTC");
}

// Both waiting callbacks get the nil answer; because nothing is stored, c has to send a second
// request.
TEST_F(CacheTest, FailedAnswerIsHandedOutButNotKept) {
    ask("a");
    ask("b");
    fake->enqueue(FakeTransport::answer(500));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::string>{"a:nil", "b:nil"}));
    ask("c");
    EXPECT_EQ(sent(), 2u);
    answer(200);
    EXPECT_EQ(answers.back(), "c:ok");
}

TEST_F(CacheTest, RemovedOwnerIsNotCalled) {
    ask("a");
    cache().removeNotificationForOwner(owner.get());
    answer(200);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace murvel
