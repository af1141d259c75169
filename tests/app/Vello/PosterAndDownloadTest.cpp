// The JSON post and the plain download: outcomes, the 404 count of posts, reports and their attachments.
#include <gtest/gtest.h>

#include "Vello/DataRetriever.h"
#include "Vello/VelloPoster.h"
#include "VelloFixture.h"

namespace murvel {
namespace {

using support::FakeTransport;

class PosterTest : public VelloFixture {
protected:
    // The call count tells a completion that never ran from one that ran twice, which the success
    // flag alone cannot show.
    struct Outcome {
        int calls = 0;
        bool success = false;
        std::optional<base::Data> answer;
    };
    // The completion holds its own reference to the outcome, so even a late call writes to live
    // memory. Passing the same poster again lets its 404 count build up across posts.
    std::shared_ptr<Outcome> post(const std::shared_ptr<VelloPoster>& poster) {
        auto outcome = std::make_shared<Outcome>();
        poster->postWithCompletion([outcome](bool success, const std::optional<base::Data>& answer) {
            ++outcome->calls;
            outcome->success = success;
            outcome->answer = answer;
        });
        runUntilIdle();
        return outcome;
    }
};

// A 404 raises the count to 1 and the 200 puts it back to 0, so a success restarts the run of 404s
// that ends in a report.
TEST_F(PosterTest, SuccessCallsTheCompletionOnceAndResetsThe404Count) {
    auto poster = VelloPoster::make({"credentials"}, base::Data(R"({"uuid":"U"})"));
    fake->enqueue(FakeTransport::answer(404));
    EXPECT_FALSE(post(poster)->success);
    EXPECT_EQ(poster->sessionFailureCount(), 1);
    fake->enqueue(FakeTransport::answer(200, "done"));
    auto outcome = post(poster);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(outcome->answer->toString(), "done");
    EXPECT_EQ(poster->sessionFailureCount(), 0);

    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.absoluteString(), std::string(Base) + "credentials");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("X-Tarvik-Version"), "13");
    EXPECT_EQ(request.body.toString(), R"({"uuid":"U"})");
}

// The poster tolerates six 404s in a row: they post InvalidSession and file no report. The seventh
// is treated as a real failure, which files the one report and leaves one failure counted against
// the endpoint.
TEST_F(PosterTest, SixInvalidSessionsThenAReport) {
    auto poster = VelloPoster::make({"credentials"}, base::Data("{}"));
    fake->setFallback(FakeTransport::answer(404, "nope", {{"Content-Type", "text/plain"}}));
    for (int i = 0; i < 6; ++i) {
        auto outcome = post(poster);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->success);
    }
    EXPECT_EQ(posted, std::vector<std::string>(6, "InvalidSession"));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(post(poster)->success);
    ASSERT_EQ(reports.size(), 1u);
    // With position 0, rfind can match only at the start, so this is a prefix check and 0 means
    // the prefix is there.
    EXPECT_EQ(reports[0].message.rfind(
                  "HTTP POST to " + std::string(Base) + "credentials failed with status 404\n", 0),
              0u);
    // The answer is attached, never the request body.
    ASSERT_TRUE(reports[0].datas);
    const auto& attachment = *(*reports[0].datas)[0].getDictionary();
    EXPECT_EQ(*attachment.getString("contentType"), "text/plain");
    EXPECT_EQ(attachment.find("data")->data().toString(), "nope");
    EXPECT_EQ(endpointFailures(), 1);
}

TEST_F(PosterTest, FailuresWithoutAnswer) {
    auto poster = VelloPoster::make({"credentials"}, base::Data("{}"));
    // A transport error has no HTTP status, so the message says error instead. Unlike a first 404,
    // it is reported and counted at once.
    fake->enqueue(FakeTransport::error(-1202, "untrusted"));
    auto outcome = post(poster);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        reports[0].message.rfind("HTTP POST to " + std::string(Base) + "credentials failed with error ", 0),
        0u);
    EXPECT_EQ(endpointFailures(), 1);

    // Offline: not reported, not counted, but the caller still hears of it.
    fake->enqueue(FakeTransport::error(-1009, "offline"));
    outcome = post(poster);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(endpointFailures(), 1);
}

// Case is ignored but the whole text has to match, so a trailing exclamation mark fails. The right
// text with status 401 fails too.
TEST(DataRetrieverTest, InvalidSessionTest) {
    EXPECT_TRUE(DataRetriever::isInvalidSession(404, "Invalid Session"));
    EXPECT_TRUE(DataRetriever::isInvalidSession(404, "INVALID SESSION"));
    EXPECT_FALSE(DataRetriever::isInvalidSession(404, "invalid session!"));
    EXPECT_FALSE(DataRetriever::isInvalidSession(401, "invalid session"));
}

class DownloadTest : public VelloFixture {
protected:
    const net::URL url = *net::URL::parse("https://store.example/obj/1?sig=secret");
};

TEST_F(DownloadTest, SuccessSetsTheResponse) {
    fake->enqueue(FakeTransport::answer(200, "bytes"));
    auto download = DataRetriever::make(url);
    int changes = 0;
    auto observation = download->observe("response", [&] { ++changes; });
    download->fetch();
    runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(download->response()->toString(), "bytes");
    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "GET");
    // The version header that posts carry must be absent from a plain download.
    EXPECT_FALSE(request.headers.value("X-Tarvik-Version"));
}

TEST_F(DownloadTest, FailuresGoToTheHandlerThenToAReport) {
    std::vector<long> statuses;
    bool handled = false;
    auto download = DataRetriever::make(url);
    // The handler decides who reports: byRequestLayer leads to an entry in reports, byOwner
    // suppresses it. The flag is captured by reference, so setting it later changes the reply
    // without installing a new handler.
    download->setErrorHandler([&](const RequestFailure& failure) {
        statuses.push_back(failure.status);
        return handled ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    std::vector<long> heard;  // every failure reaches the owner, reported or not
    auto observation = download->observe("response", [&] {
        EXPECT_FALSE(download->response());
        // A value of -1 would mark a notification without a failure object; the offline error
        // further down has a failure with status 0.
        heard.push_back(download->failure() ? download->failure()->status : -1);
    });
    fake->enqueue(FakeTransport::answer(404, "gone"));
    download->fetch();
    runUntilIdle();
    EXPECT_FALSE(download->response());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("with status 404"), std::string::npos);
    ASSERT_TRUE(reports[0].datas);
    EXPECT_EQ((*reports[0].datas)[0].getDictionary()->find("data")->data().toString(), "gone");
    EXPECT_TRUE(posted.empty());  // no invalid session, nothing counted
    EXPECT_EQ(endpointFailures(), 0);

    handled = true;
    // The 500 is now the owner's to report, so reports stays at 1. The lost connection skips the
    // handler yet still notifies the observer, hence two entries in statuses but three in heard.
    fake->enqueue(FakeTransport::answer(500));
    download->fetch();
    fake->enqueue(FakeTransport::error(-1009, "offline"));
    download->fetch();
    runUntilIdle();
    EXPECT_EQ(statuses, (std::vector<long>{404, 500}));  // a lost connection is nothing to report
    EXPECT_EQ(heard, (std::vector<long>{404, 500, 0}));
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace murvel
