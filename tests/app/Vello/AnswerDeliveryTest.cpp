// Answers handed to their owner on the main queue: only to a living owner, only while still wanted, parsed
// where they arrive when asked to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "VelloFixture.h"
#include "base/Json.h"

namespace murvel {
namespace {

using support::FakeTransport;

// An owner in the manner of a screen: its current request, a generation, and what it was told.
struct Asker {
    JSONVelloRetriever::Ptr current;
    int generation = 0;
    std::vector<std::string> heard;
    bool onMain = true;

    void answered(const JSONVelloRetriever::Ptr& request) {
        onMain = onMain && base::DispatchQueue::isMainThread();
        auto answer = request->response();
        heard.push_back(answer ? base::Json::write(*answer).value_or("?") : "nil");
    }
};

class AnswerDeliveryTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        fake->setDelivery(FakeTransport::Delivery::Manual);
    }
    // Answers the oldest request still waiting.
    void answer(long status, std::string body = "[1,2]") {
        fake->enqueue(FakeTransport::answer(status, std::move(body)));
        fake->deliverNext();
        runUntilIdle();
    }
    JSONVelloRetriever::Ptr ask() {
        auto request = JSONVelloRetriever::withCommand("getstatistics");
        asker->current = request;
        return request;
    }

    std::shared_ptr<Asker> asker = std::make_shared<Asker>();
};

TEST_F(AnswerDeliveryTest, HandsTheAnswerOverOnlyToALivingOwnerThatStillWantsIt) {
    enum class Before { Nothing, OwnerGone, Replaced, Dropped };
    struct Case {
        const char* name;
        Before before;
        long status;
        std::vector<std::string> heard;
    } cases[] = {
        {"answered", Before::Nothing, 200, {"[1,2]"}},
        {"a failure is an answer without a value", Before::Nothing, 500, {"nil"}},
        {"owner gone", Before::OwnerGone, 200, {}},
        {"replaced by a later request", Before::Replaced, 200, {}},
        {"dropped by the owner", Before::Dropped, 200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asker = std::make_shared<Asker>();
        std::weak_ptr<Asker> watched = asker;
        auto request = ask();
        auto subscription = deliverOnMain(request, asker, &Asker::current, &Asker::answered);
        request->fetch();
        if (c.before == Before::OwnerGone) asker.reset();
        if (c.before == Before::Replaced) asker->current = JSONVelloRetriever::withCommand("getstatistics");
        if (c.before == Before::Dropped) asker->current.reset();
        answer(c.status);
        if (c.before == Before::OwnerGone) {
            EXPECT_TRUE(watched.expired()) << "the pending answer keeps its owner alive";
            continue;
        }
        EXPECT_EQ(asker->heard, c.heard);
        EXPECT_TRUE(asker->onMain);
    }
}

TEST_F(AnswerDeliveryTest, ParsesWhereTheAnswerArrivesAndHandsTheValueOverOnTheMainQueue) {
    auto request = ask();
    bool parsedOffMain = false;
    auto subscription =
        deliverOnMain(request, asker, &Asker::current, parseOff([&](const JSONVelloRetriever& r) {
                          parsedOffMain = !base::DispatchQueue::isMainThread();
                          auto answer = r.response();
                          return answer && answer->isArray() ? answer->array().size() : std::size_t(0);
                      }),
                      [](Asker& a, std::size_t count) {
                          a.onMain = base::DispatchQueue::isMainThread();
                          a.heard.push_back(std::to_string(count));
                      });
    request->fetch();
    answer(200, "[1,2,3]");
    EXPECT_TRUE(parsedOffMain);
    EXPECT_TRUE(asker->onMain);
    EXPECT_EQ(asker->heard, std::vector<std::string>{"3"});

    // Parsed, then replaced before the main queue takes the value: the value is dropped there.
    std::weak_ptr<Asker> weakAsker = asker;
    auto later = ask();
    subscription =
        deliverOnMain(later, asker, &Asker::current, parseOff([weakAsker](const JSONVelloRetriever&) {
                          if (auto a = weakAsker.lock()) a->current = nullptr;
                          return 0;
                      }),
                      [](Asker& a, int) { a.heard.push_back("stale"); });
    later->fetch();
    answer(200);
    EXPECT_EQ(asker->heard.size(), 1u);
}

TEST_F(AnswerDeliveryTest, AGenerationAnyAnswerOrTheFirstAnswerDecidesWhatIsStillWanted) {
    // A request kept for good answers every time it is sent; a generation test drops answers of an older
    // load; the first answer only is the first.
    auto request = ask();
    auto any = deliverOnMain(request, asker, anyAnswer, &Asker::answered);
    int generation = ++asker->generation;
    auto counted = deliverOnMain(
        request, asker, [generation](const Asker& a) { return a.generation == generation; },
        [](Asker& a, const JSONVelloRetriever::Ptr&) { a.heard.push_back("current load"); });
    auto first = deliverOnMain(request, asker, firstAnswer,
                               [](Asker& a, const JSONVelloRetriever::Ptr&) { a.heard.push_back("first"); });
    request->fetch();
    answer(200, "[1]");
    ++asker->generation;
    asker->current.reset();  // the request lives on here only through `request`
    request->fetch();
    answer(200, "[2]");
    EXPECT_EQ(asker->heard, (std::vector<std::string>{"[1]", "current load", "first", "[2]"}));

    // An ended subscription hands nothing over.
    any.cancel();
    request->fetch();
    answer(200, "[3]");
    EXPECT_EQ(asker->heard.size(), 4u);
}

TEST_F(AnswerDeliveryTest, OnTheAnswerQueueTheHandlerRunsWhereTheAnswerArrives) {
    auto request = ask();
    bool onMain = true;
    int calls = 0;
    auto subscription = deliverOnAnswerQueue(request, asker, [&](Asker&, const JSONVelloRetriever::Ptr& r) {
        onMain = base::DispatchQueue::isMainThread();
        calls += r->response().has_value();
    });
    request->fetch();
    answer(200);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace murvel
