// Answers handed to their owner on the main queue: only to a living owner, only while still wanted, parsed
// where they arrive when asked to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/DataRetriever.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloPoster.h"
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

TEST_F(AnswerDeliveryTest, EveryRequestFamilyHandsItsFailureOverTheSameWay) {
    // The text request (its refusal taken by the owner), a post and a download: each failure reaches the
    // owner on the main queue as an answer without a value, with the status that says why.
    struct Owner {
        RequestSlots<StringVelloRetriever> texts;
        RequestSlots<VelloPoster> posts;
        RequestSlots<DataRetriever> downloads;
        std::vector<std::string> heard;
        void tell(const std::string& family, bool value, const std::optional<RequestFailure>& failure) {
            EXPECT_TRUE(base::DispatchQueue::isMainThread());
            heard.push_back(family + (value ? " answered" : " failed " + std::to_string(failure->status)));
        }
    };
    auto owner = std::make_shared<Owner>();
    auto text = StringVelloRetriever::withCommand("deleteaccount", {"pw"});
    text->setErrorHandler([](const RequestFailure& failure) {
        return failure.status == 403 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    owner->texts.add(
        text, deliverOnMain(text, owner, &Owner::texts, [](Owner& o, const StringVelloRetriever::Ptr& r) {
            o.tell("text", r->response().has_value(), r->failure());
            o.texts.drop(r);
        }));
    auto poster = VelloPoster::make({"credentials"}, base::Data("{}"));
    owner->posts.add(poster, deliverOnMain(poster, owner, &Owner::posts,
                                           [](Owner& o, const std::shared_ptr<VelloPoster>& p) {
                                               o.tell("post", p->response().has_value(), p->failure());
                                           }));
    auto download = DataRetriever::make(*net::URL::parse("https://store.example/obj/1"));
    owner->downloads.add(download, deliverOnMain(download, owner, &Owner::downloads,
                                                 [](Owner& o, const std::shared_ptr<DataRetriever>& d) {
                                                     o.tell("download", d->response().has_value(),
                                                            d->failure());
                                                 }));
    text->fetch();
    answer(403, "authentication failed");
    poster->post();
    answer(500, "broken");
    download->fetch();
    answer(404, "gone");
    EXPECT_EQ(owner->heard,
              (std::vector<std::string>{"text failed 403", "post failed 500", "download failed 404"}));
    EXPECT_EQ(reports.size(), 2u);      // the post and the download; the refusal was the owner's to tell
    EXPECT_TRUE(owner->texts.empty());  // dropped when answered
    EXPECT_FALSE(owner->posts.empty());

    // A session the backend refused is not handed over: the request is sent again on the new session, and
    // its answer there is.
    auto again = StringVelloRetriever::withCommand("querycount", {"f"});
    owner->texts.add(
        again, deliverOnMain(again, owner, &Owner::texts, [](Owner& o, const StringVelloRetriever::Ptr& r) {
            o.tell("count", r->response().has_value(), r->failure());
        }));
    again->fetch();
    answer(404, "invalid session");
    EXPECT_EQ(owner->heard.size(), 3u);
    EXPECT_EQ(posted, std::vector<std::string>{"InvalidSession"});
    post("UpdatedSession");
    answer(200, "7");
    EXPECT_EQ(owner->heard.back(), "count answered");
}

}  // namespace
}  // namespace murvel
