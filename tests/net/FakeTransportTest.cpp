/*
 * Checks the scripted transport that stands in for the network: which answer a request gets, when
 * it is delivered and how it reaches a session. The first two tests call the fake directly, with
 * no queue between, so a completion has already run when the call that triggers it returns. The
 * last one installs the fake as the default and goes through an HttpSession, so the answer arrives
 * on the session's callback queue and the test waits for it. The fake's journal is read back to
 * see what was sent and what became of it.
 */
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <future>

#include "net/HttpSession.h"

namespace support {
namespace {

// `url` must be one that parses, since the result is dereferenced at once.
net::Request get(std::string_view url, std::string method = "GET") {
    net::Request request;
    request.method = std::move(method);
    request.url = *net::URL::parse(url);
    return request;
}

// Sends on the fake directly and gives what the completion got (nothing when it has not run).
struct Sent {
    std::optional<net::Result> result;
    net::Transport::TaskId id = 0;
};
Sent send(FakeTransport& fake, net::Request request) {
    // Shared with the completion, which a fake may hold and run after this function has returned.
    auto sent = std::make_shared<Sent>();
    sent->id = fake.send(std::move(request), [sent](net::Result r) { sent->result = std::move(r); });
    // A copy taken now: an answer delivered later does not show in it, so the helper suits
    // immediate delivery.
    return *sent;
}

TEST(FakeTransportTest, ChoosesRulesThenQueueThenFallback) {
    FakeTransport fake;
    // A rule is matched against the path without its query: "/Vello/items?page=2" takes this one
    // and uses it up.
    fake.respond("GET", "/Vello/items", 200, "items");
    // The empty method matches whatever is sent, here both PUT and GET.
    fake.respond("", "/Vello/ping", 204, "", {}, /*repeat*/ true);
    fake.fail("POST", "/Vello/", base::Error::TimedOut);
    fake.enqueue(FakeTransport::answer(404, "queued"));

    // The order of the steps matters, as each may use up an answer that a later one would
    // otherwise get.
    const struct {
        const char* method;
        const char* url;
        long status;  // 0: an error
        long errorCode;
        const char* body;
    } steps[] = {
        {"GET", "https://h/Vello/items?page=2", 200, 0, "items"},
        {"GET", "https://h/Vello/items", 404, 0, "queued"},  // the rule answered once; the queue next
        {"PUT", "https://h/Vello/ping", 204, 0, ""},
        {"GET", "https://h/Vello/ping", 204, 0, ""},  // repeating rule
        {"POST", "https://h/Vello/x", 0, base::Error::TimedOut, ""},
        {"GET", "https://h/other", 0, base::Error::Unknown, ""},  // nothing scripted
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.method) + " " + step.url);
        auto sent = send(fake, get(step.url, step.method));
        ASSERT_TRUE(sent.result.has_value());
        if (step.status) {
            ASSERT_TRUE(sent.result->ok());
            EXPECT_EQ(sent.result->response->status, step.status);
            EXPECT_EQ(sent.result->response->body.toString(), step.body);
            EXPECT_EQ(sent.result->response->url.absoluteString(), step.url);
        } else {
            ASSERT_TRUE(sent.result->error);
            EXPECT_EQ(sent.result->error->code, step.errorCode);
        }
    }
    // With nothing scripted, the error names the URL, so a test that forgot a rule can see which
    // one.
    EXPECT_NE(send(fake, get("https://h/other")).result->error->description.find("https://h/other"),
              std::string::npos);

    auto journal = fake.journal();
    // Six steps and the extra request just above make seven.
    ASSERT_EQ(journal.size(), 7u);
    EXPECT_EQ(journal[4].request.method, "POST");
    // An answer that is an error counts as answered too.
    EXPECT_TRUE(journal[4].answered);
    EXPECT_EQ(fake.requests("GET", "/Vello/items").size(), 2u);
    EXPECT_EQ(fake.lastRequest().url.path(), "/other");
}

TEST(FakeTransportTest, ManualDeliveryAndCancel) {
    FakeTransport fake;
    fake.setDelivery(FakeTransport::Delivery::Manual);
    auto first = std::make_shared<std::optional<net::Result>>();
    auto second = std::make_shared<std::optional<net::Result>>();
    fake.send(get("https://h/a"), [first](net::Result r) { *first = std::move(r); });
    auto secondId = fake.send(get("https://h/b"), [second](net::Result r) { *second = std::move(r); });
    EXPECT_EQ(fake.pendingCount(), 2u);
    EXPECT_FALSE(first->has_value());

    fake.respond("GET", "/a", 200, "late script");  // chosen at delivery time
    // Completes the held request before returning and takes it off the pending list, so the
    // deliveries below find the first request and then nothing.
    fake.cancel(secondId);
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->error->code, base::Error::Cancelled);
    EXPECT_TRUE(fake.journal()[1].cancelled);

    EXPECT_TRUE(fake.deliverNext());
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->response->body.toString(), "late script");
    EXPECT_FALSE(fake.deliverNext());
    fake.cancel(secondId);  // already finished: ignored
}

TEST(FakeTransportTest, InstalledAsDefaultServesNewSessions) {
    auto fake = std::make_shared<FakeTransport>();
    {
        // Has to come before the session is made, and holds the fake in place until the end of
        // this block; the check after the block relies on that.
        auto installed = fake->installAsDefault();
        fake->respond("POST", "/Vello/credentials", 200, "{}", {{"Content-Type", "application/json"}});
        net::HttpSession session("test.fake");
        std::promise<std::pair<net::Result, bool>> done;
        auto queue = session.callbackQueue();
        session.post(*net::URL::parse("https://backend/Vello/credentials"), base::Data::fromString("body"),
                     {{"X-Tarvik-Version", "13"}}, [&](net::Result r) {
                         // Asked inside the completion, the one place where the answer tells which
                         // queue it runs on.
                         done.set_value({std::move(r), queue->isCurrent()});
                     });
        auto [result, onQueue] = done.get_future().get();
        EXPECT_TRUE(onQueue);
        EXPECT_EQ(result.response->headers.value("content-type"), "application/json");
        auto request = fake->lastRequest();
        EXPECT_EQ(request.body.toString(), "body");
        EXPECT_EQ(request.headers.value("X-Tarvik-Version"), "13");
    }
    EXPECT_NE(net::Transport::defaultTransport(), fake);
}

}  // namespace
}  // namespace support
