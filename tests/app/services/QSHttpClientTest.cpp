// The delegate-driven HTTP client: success and error statuses at the edges of 2xx, and response progress.
#include <gtest/gtest.h>

#include "app/Vello/VelloFixture.h"
#include "services/QSHttpClient.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Puts the three callbacks into one list, so a test checks their order and number together with
// their values. std::to_string prints six decimals, hence texts such as "progress 0.500000".
struct Recorder : QSHttpClientDelegate {
    std::vector<std::string> events;
    void httpClientErrorReceived(QSHttpClient&, const std::string& m) override {
        events.push_back("error " + m);
    }
    void httpClientResponseProgressPercentage(QSHttpClient&, double f) override {
        events.push_back("progress " + std::to_string(f));
    }
    void httpClientResponseReceived(QSHttpClient&) override { events.push_back("received"); }
};

class QSHttpClientTest : public VelloFixture {};

TEST_F(QSHttpClientTest, StatusesOutside2xxAreErrors) {
    // The values sit on both sides of each edge: 199 and 300 are errors, 200 and 299 are not.
    const std::pair<long, const char*> cases[] = {
        {199, "error Received error status code '199' from the server."},
        {200, "received"},
        {299, "received"},
        {300, "error Received error status code '300' from the server."}};
    for (const auto& [status, outcome] : cases) {
        SCOPED_TRACE(status);
        auto delegate = std::make_shared<Recorder>();
        auto client = QSHttpClient::withUrl("https://files.example/upload", "PUT");
        client->setDelegate(delegate);
        // Four bytes arrive of the eight announced, so progress goes from 0 to 4/8 = 0.5 before
        // the outcome.
        fake->enqueue(FakeTransport::answer(status, "abcd", {{"Content-Length", "8"}}));
        client->sendString("body");
        runUntilIdle();
        EXPECT_EQ(fake->lastRequest().method, "PUT");
        EXPECT_EQ(fake->lastRequest().body.toString(), "body");
        EXPECT_EQ(client->httpStatusCode(), status);
        // The body can be read after an error status as well, so a caller can show what the server
        // said.
        EXPECT_EQ(client->getResponseAsString(), "abcd");
        EXPECT_EQ(delegate->events,
                  (std::vector<std::string>{"progress 0.000000", "progress 0.500000", outcome}));
    }
}

TEST_F(QSHttpClientTest, NoLengthMeansNoProgressAndNoAnswerIsAConnectionError) {
    auto delegate = std::make_shared<Recorder>();
    auto client = QSHttpClient::withUrl("https://files.example/a", "GET");
    client->setDelegate(delegate);
    // With no Content-Length there is no total to divide by, so the fraction stays at 0 although
    // data arrives.
    fake->enqueue(FakeTransport::answer(200, "xyz"));
    client->sendWithData(base::Data());
    runUntilIdle();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"progress 0.000000", "progress 0.000000", "received"}));

    // The same client is used again after a success. A failed connection must clear the earlier
    // status 200 to 0, and it reports no progress because no response ever began.
    delegate->events.clear();
    fake->enqueue(FakeTransport::error(-1004));
    client->sendString("again");
    runUntilIdle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"error Could not connect to the server."});
    EXPECT_EQ(client->httpStatusCode(), 0);
}

}  // namespace
}  // namespace murvel
