/*
 * Tests the paged query that loads records chunk by chunk and collects them in its items. A fetch
 * asks for the chunk at the start offset and requestMore for the one after it; a short chunk ends
 * the paging. Session and credential notices send the current chunk again, while becoming active
 * starts over. An unusable answer clears the items and either files a report or posts
 * InvalidSession.
 */
#include "base/Log.h"
#include "model/QueryVelloRetriever.h"

#include <gtest/gtest.h>

#include "VelloFixture.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Builds a JSON array of consecutive ids: records(40, 12) covers 40 to 51, and a count of 0 gives
// an empty array.
std::string records(int from, int count) {
    std::string body = "[";
    for (int i = from; i < from + count; ++i) {
        if (i > from) body += ",";
        body += R"({"id": )" + std::to_string(i) + R"(, "dentId": )" + std::to_string(i) + "}";
    }
    return body + "]";
}

// Missing items and an empty list both come out as an empty vector, so tests that must tell them
// apart check items() itself.
std::vector<std::int64_t> ids(const QueryVelloRetriever::Items& items) {
    std::vector<std::int64_t> out;
    if (items)
        for (const auto& d : *items) out.push_back(d->dentId().intValue());
    return out;
}

// The second argument is a count, not an end: range(20, 20) is 20 to 39.
std::vector<std::int64_t> range(int from, int count) {
    std::vector<std::int64_t> out;
    for (int i = from; i < from + count; ++i) out.push_back(i);
    return out;
}

class QueryVelloRetrieverTest : public VelloFixture {};

TEST_F(QueryVelloRetrieverTest, PagesUntilAShortChunk) {
    auto query = QueryVelloRetriever::withQuery({"FILTER"}, 40, std::nullopt);
    int changes = 0;
    auto subscription = query->observe("items", [&] { ++changes; });
    // The path ends in offset and chunk size. Forty records fill the first chunk, so more may
    // follow; 12 of 40 then end the paging, and the last requestMore sends nothing.
    fake->respond("GET", "/Vello/query/session-1234/FILTER/0/40", 200, records(0, 40));
    fake->respond("GET", "/Vello/query/session-1234/FILTER/40/40", 200, records(40, 12));
    query->fetch();
    runUntilIdle();
    EXPECT_TRUE(query->moreIsPossible());
    EXPECT_TRUE(query->requestMore());
    runUntilIdle();
    EXPECT_EQ(ids(query->items()), range(0, 52));
    EXPECT_EQ(query->latestItems().size(), 12u);
    EXPECT_FALSE(query->moreIsPossible());
    EXPECT_FALSE(query->requestMore());
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(changes, 2);
}

TEST_F(QueryVelloRetrieverTest, AChunkFetchedAgainReplacesItsCopy) {
    auto query = QueryVelloRetriever::withQuery({"F"}, 10, "time");
    fake->respond("GET", "/Vello/query/session-1234/F/0/10/time", 200, records(0, 10));
    fake->respond("GET", "/Vello/query/session-1234/F/10/10/time", 200, records(10, 10), {}, true);
    query->fetch();
    runUntilIdle();
    query->requestMore();
    runUntilIdle();
    // The offset is still 10 here, so records 10 to 19 arrive a second time. They take the place
    // of the earlier copy: 20 ids remain, not 30.
    post("UpdatedSession");  // re-sent at the current offset
    runUntilIdle();
    EXPECT_EQ(sent(), 3u);
    EXPECT_EQ(ids(query->items()), range(0, 20));

    // Becoming active reloads from the start offset: only the first chunk is left.
    fake->respond("GET", "/Vello/query/session-1234/F/0/10/time", 200, records(0, 10));
    post(QueryVelloRetriever::ApplicationDidBecomeActive);
    runUntilIdle();
    EXPECT_EQ(ids(query->items()), range(0, 10));
}

TEST_F(QueryVelloRetrieverTest, StartOffset) {
    auto query = QueryVelloRetriever::withQuery({"F"}, 10, std::nullopt, 20);
    fake->respond("GET", "/Vello/query/session-1234/F/20/10", 200, records(20, 10));
    fake->respond("GET", "/Vello/query/session-1234/F/30/10", 200, records(30, 10));
    query->fetch();
    runUntilIdle();
    query->requestMore();
    runUntilIdle();
    EXPECT_EQ(ids(query->items()), range(20, 20));
    // Holds just the chunk fetched last, 30 to 39, whereas items has both.
    auto latest = query->latestItems();
    ASSERT_EQ(latest.size(), 10u);
    EXPECT_EQ(latest.front()->dentId().intValue(), 30);
}

TEST_F(QueryVelloRetrieverTest, ElementsThatAreNotRecordsAreSkipped) {
    auto query = QueryVelloRetriever::withQuery({"F"}, 3, std::nullopt);
    // Index 1 is a number and index 2 a null; both are logged and skipped while the records around
    // them are kept. The null title is left out of its record's values.
    fake->enqueue(FakeTransport::answer(200, R"([{"dentId": 1}, 7, null, {"dentId": 2, "title": null}])"));
    base::Log::Capture capture;
    query->fetch();
    runUntilIdle();
    auto log = capture.text();
    EXPECT_EQ(ids(query->items()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(query->items()->back()->values().contains("title"));
    EXPECT_NE(log.find("ERROR: Dent is NULL at idx 1."), std::string::npos);
    EXPECT_NE(log.find("ERROR: Dent is NULL at idx 2."), std::string::npos);
    EXPECT_FALSE(query->moreIsPossible());  // four elements for a chunk of three
}

TEST_F(QueryVelloRetrieverTest, BodiesThatAreNotAPageAreReported) {
    struct Case {
        const char* body;
        const char* contentType;
    };
    // Kept in a named string so that the pointer from c_str() in the table below stays valid for
    // the whole loop.
    const std::string tooMany = records(0, 11);  // a page of ten was asked for
    const Case cases[] = {{"<html>oops</html>", "text/html"},
                          {"", nullptr},
                          {"[{\"dentId\": 1}", nullptr},
                          {R"({"dentId": 1})", "application/json"},
                          {tooMany.c_str(), "application/json"}};
    for (const auto& c : cases) {
        reports.clear();
        auto query = QueryVelloRetriever::withQuery({"F"}, 10, std::nullopt);
        // A good page comes first, so that missing items after the reload prove that the bad body
        // removed them.
        fake->enqueue(FakeTransport::answer(200, records(0, 2)));
        query->fetch();
        runUntilIdle();
        ASSERT_TRUE(query->items());
        net::HttpHeaders headers;
        if (c.contentType) headers.set("Content-Type", c.contentType);
        fake->enqueue(FakeTransport::answer(200, c.body, headers));
        query->reload();
        runUntilIdle();
        EXPECT_FALSE(query->items()) << c.body;
        ASSERT_EQ(reports.size(), 1u) << c.body;
        EXPECT_EQ(reports[0].message.rfind("Failed to parse data: ", 0), 0u);
        ASSERT_TRUE(reports[0].datas);
        const auto& attachment = reports[0].datas->front().dictionary();
        EXPECT_EQ(attachment.get("filename"), base::Value("response.data"));
        EXPECT_EQ(attachment.get("contentType"),
                  base::Value(c.contentType ? c.contentType : "application/octet-stream"));
        EXPECT_EQ(attachment.get("data"), base::Value(base::Data(std::string(c.body))));
    }
}

TEST_F(QueryVelloRetrieverTest, ReportedFailurePublishesNothingAndPagingRestarts) {
    auto query = QueryVelloRetriever::withQuery({"F"}, 2, std::nullopt);
    fake->enqueue(FakeTransport::answer(200, records(0, 2)));
    fake->enqueue(FakeTransport::answer(500, "x"));
    query->fetch();
    runUntilIdle();
    query->requestMore();
    runUntilIdle();
    // The 500 on the second chunk also drops the two records of the first, so no partial list is
    // left.
    EXPECT_FALSE(query->items());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(query->requestMore());  // the failed chunk cleared the flag
    // A new fetch is still allowed after requestMore refused; its 404 posts InvalidSession, which
    // the 500 did not.
    fake->enqueue(FakeTransport::answer(404));
    query->fetch();
    runUntilIdle();
    EXPECT_FALSE(query->items());
    EXPECT_EQ(posted, std::vector<std::string>{"InvalidSession"});
}

TEST_F(QueryVelloRetrieverTest, SessionChangesResendWithoutSession) {
    LoginController::controller().setSessionId(std::nullopt);
    auto query = QueryVelloRetriever::withQuery({"F"}, 10, std::nullopt);
    // With no session for the path, nothing is sent and only InvalidSession is posted. The query
    // still listens, so UpdatedCredentials below makes it send with the new session.
    query->fetch();
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(posted, std::vector<std::string>{"InvalidSession"});
    LoginController::controller().setSessionId("s");
    fake->respond("GET", "/Vello/query/s/F/0/10", 200, records(0, 1));
    post("UpdatedCredentials");
    runUntilIdle();
    EXPECT_EQ(ids(query->items()), range(0, 1));
}

}  // namespace
}  // namespace murvel
