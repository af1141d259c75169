/*
 * Checks how records are read from the server in pages: a block-driven walk, a count request and a
 * one-by-one enumerator that goes both ways. A scripted transport answers the requests, either
 * from an archive of numbered records or from answers queued by the test, and the tests compare
 * the record ids, the completions and the offsets asked for. A walk must complete exactly once
 * however it ends, by a short page, a stop, a failure or a timeout. Callbacks arrive only while
 * the test runs the queue or moves the clock, so expectations come after those calls.
 */
#include "model/DentBlockEnumerator.h"
#include "model/DentEnumerator.h"

#include <gtest/gtest.h>

#include <set>

#include "FakeArchive.h"
#include "app/Vello/VelloFixture.h"
#include "model/QueryVelloRetriever.h"

namespace murvel {
namespace {

using support::FakeTransport;
using testing_support::FakeArchive;
using testing_support::recordsJson;

class DentBlockEnumeratorTest : public VelloFixture {
protected:
    struct Walk {
        std::vector<std::int64_t> ids;
        int completions = 0;
    };
    // Starts a walk on a new enumerator that the test does not keep.
    std::shared_ptr<Walk> walk(DentFilterPtr filter, std::uint64_t chunk, int stopAfter = -1) {
        // Both blocks hold the result by shared pointer, so an answer that comes late still writes
        // into a living object.
        auto result = std::make_shared<Walk>();
        DentBlockEnumerator::withDentFilter(std::move(filter))
            ->enumerateDentsWithChunkSize(
                chunk,
                [result, stopAfter](const DentPtr& dent) {
                    result->ids.push_back(dent->dentId().intValue());
                    // A negative stopAfter never stops. With 3, the third record makes the size 3,
                    // the comparison fails and the block returns false, so that record is still in
                    // the list.
                    return stopAfter < 0 || static_cast<int>(result->ids.size()) < stopAfter;
                },
                [result] { ++result->completions; });
        return result;
    }
    std::vector<std::string> queryOffsets() const {
        std::vector<std::string> offsets;
        for (const auto& request : fake->requests("GET", "/Vello/query/")) {
            // Components 5 and 6 of a query path are the start and the page size, giving "100/100"
            // for the second page of 100. The path must have at least seven components.
            auto parts = testing_support::pathComponents(request.url.path());
            offsets.push_back(parts[5] + "/" + parts[6]);
        }
        return offsets;
    }
    // Pages asked for and not answered yet (other parts of the application, such as the preferences, may have
    // requests of their own waiting).
    std::size_t pendingPages() const {
        // Counted from the journal, as pendingCount() would include requests that are no pages.
        // Cancelled exchanges will get no answer and are left out.
        std::size_t pages = 0;
        for (const auto& exchange : fake->journal())
            if (!exchange.answered && !exchange.cancelled &&
                exchange.request.url.path().starts_with("/Vello/query/"))
                ++pages;
        return pages;
    }
    // Both ends are included, and range(1, 0) is empty, which the case without records relies on.
    static std::vector<std::int64_t> range(int from, int to) {
        std::vector<std::int64_t> out;
        for (int i = from; i <= to; ++i) out.push_back(i);
        return out;
    }
};

TEST_F(DentBlockEnumeratorTest, WalksEveryRecordInPagesOnTheMainQueue) {
    FakeArchive archive(*fake, 250);
    auto result = walk(DentFilter::withCategories({"media"}), 100);
    runUntilIdle();
    EXPECT_EQ(result->ids, range(1, 250));
    EXPECT_EQ(result->completions, 1);
    // The third page brings 50 records, fewer than the 100 asked for; that tells the walk it has
    // reached the end, so no fourth page is requested.
    EXPECT_EQ(queryOffsets(), (std::vector<std::string>{"0/100", "100/100", "200/100"}));
    auto filters = archive.filters();
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters[0], *DentFilter::withCategories({"media"})->urlRepresentation());
}

TEST_F(DentBlockEnumeratorTest, PageBoundaries) {
    struct Case {
        int records;
        std::uint64_t chunk;
        std::vector<std::string> offsets;
    };
    // The end is known only from a page that is not full. With 25 records the third page has 5 and
    // ends the walk; with 10 the first page is full, so one more request is needed to find out.
    const Case cases[] = {
        {0, 10, {"0/10"}},            // nothing: the completion without a record
        {10, 10, {"0/10", "10/10"}},  // one full page: the second page comes back empty
        {25, 10, {"0/10", "10/10", "20/10"}},
    };
    for (const auto& c : cases) {
        // queryOffsets() reads the journal, which would still have the pages of the previous case.
        fake->clearJournal();
        FakeArchive archive(*fake, c.records);
        auto result = walk(nullptr, c.chunk);
        runUntilIdle();
        EXPECT_EQ(result->ids, range(1, c.records)) << c.records;
        EXPECT_EQ(result->completions, 1) << c.records;
        EXPECT_EQ(queryOffsets(), c.offsets) << c.records;
        // A nil filter walks every record: the empty filter's path form.
        EXPECT_EQ(archive.filters().front(), DentFilter::emptyFilterURLRepresentation());
    }
}

TEST_F(DentBlockEnumeratorTest, TheBlockStopsTheWalkAtOnce) {
    FakeArchive archive(*fake, 250);
    // The page has ten records and the block refuses more after the third: the seven left are not
    // handed over, no second page is asked for, and the completion still comes once.
    auto result = walk(nullptr, 10, 3);
    runUntilIdle();
    EXPECT_EQ(result->ids, range(1, 3));
    EXPECT_EQ(result->completions, 1);
    EXPECT_EQ(queryOffsets(), std::vector<std::string>{"0/10"});
}

TEST_F(DentBlockEnumeratorTest, AFailedPageEndsAfterTheRecordsHandedOver) {
    // The first page has to be full, ten of ten; a shorter one would end the walk before the
    // failing answer is ever used.
    fake->enqueue(FakeTransport::answer(200, recordsJson(1, 10)));
    fake->enqueue(FakeTransport::answer(500, "broken"));
    auto result = walk(nullptr, 10);
    runUntilIdle();
    EXPECT_EQ(result->ids, range(1, 10));
    EXPECT_EQ(result->completions, 1);
    EXPECT_EQ(reports.size(), 1u);

    // An answer that is not a page ends the walk too.
    fake->enqueue(FakeTransport::answer(200, R"({"not": "a page"})"));
    auto second = walk(nullptr, 10);
    runUntilIdle();
    // The status is 200, so it is the form of the body that ends this walk. The completion has no
    // error argument; the caller just sees no records.
    EXPECT_TRUE(second->ids.empty());
    EXPECT_EQ(second->completions, 1);
}

TEST_F(DentBlockEnumeratorTest, NoRecordTwiceWhenPagesAreSentAgain) {
    FakeArchive archive(*fake, 30);
    // Answers now wait until the test delivers them, which makes it possible to have two requests
    // for the same page on their way together.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto result = walk(nullptr, 10);
    fake->deliverAll();
    runUntilIdle();
    ASSERT_EQ(result->ids, range(1, 10));
    ASSERT_EQ(pendingPages(), 1u);  // the second page is on its way

    // Becoming active does not restart the walk from the first page, and a new session sends the pending
    // page again: both answers arrive, the records are handed over once.
    post(QueryVelloRetriever::ApplicationDidBecomeActive);
    post("UpdatedCredentials");
    runUntilIdle();
    // One is the original request and one its repetition for the new session; becoming active
    // added none.
    EXPECT_EQ(pendingPages(), 2u);
    // Each delivered page can cause the next request, so one round is not enough; the loop goes on
    // until nothing is waiting.
    while (fake->pendingCount() > 0) {
        fake->deliverAll();
        runUntilIdle();
    }
    EXPECT_EQ(result->ids, range(1, 30));
    EXPECT_EQ(result->completions, 1);
}

TEST_F(DentBlockEnumeratorTest, ARecordAlreadyHandedOverIsSkipped) {
    // The archive grew between two pages: the second page starts with the last record of the first.
    fake->enqueue(FakeTransport::answer(200, recordsJson(1, 3)));
    // recordsJson takes the first id and the number of records, so the pages hold 1, 2, 3 and 3,
    // 4. The second has two of three and ends the walk; record 3 is dropped, leaving 1 to 4.
    fake->enqueue(FakeTransport::answer(200, recordsJson(3, 2)));
    auto result = walk(nullptr, 3);
    runUntilIdle();
    EXPECT_EQ(result->ids, range(1, 4));
    EXPECT_EQ(result->completions, 1);
}

TEST_F(DentBlockEnumeratorTest, Counting) {
    struct Case {
        net::Result answer;
        std::int64_t count;
    };
    // Blanks and a line break around the number are accepted. Text, a negative number and a failed
    // request all give UnknownCount, so a caller can tell them from an archive that really has no
    // records.
    const Case cases[] = {
        {FakeTransport::answer(200, "250"), 250},
        {FakeTransport::answer(200, "  42\n"), 42},
        {FakeTransport::answer(200, "0"), 0},
        {FakeTransport::answer(200, "many"), DentBlockEnumerator::UnknownCount},
        {FakeTransport::answer(200, "-3"), DentBlockEnumerator::UnknownCount},
        {FakeTransport::answer(500, "down"), DentBlockEnumerator::UnknownCount},  // failed: unknown, not 0
    };
    for (const auto& c : cases) {
        fake->clearJournal();
        fake->enqueue(c.answer);
        std::vector<std::int64_t> counts;
        DentBlockEnumerator::withDentFilter(nullptr)->countWithCompletionHandler(
            [&](std::int64_t n) { counts.push_back(n); });
        runUntilIdle();
        EXPECT_EQ(counts, std::vector<std::int64_t>{c.count}) << c.answer.response->body.toString();
        EXPECT_EQ(sentPath(0), "querycount/session-1234/" + DentFilter::emptyFilterURLRepresentation());
    }
}

TEST_F(DentBlockEnumeratorTest, AnUnansweredRequestTimesOut) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    std::vector<std::int64_t> counts;
    auto enumerator = DentBlockEnumerator::withDentFilter(nullptr);
    enumerator->countWithCompletionHandler([&](std::int64_t n) { counts.push_back(n); });
    auto result = walk(nullptr, 10);
    // One second short of the limit nothing may have been reported; the next second ends both the
    // count and the walk.
    advance(DentBlockEnumerator::AnswerTimeout - 1);
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(result->completions, 0);
    advance(1);
    EXPECT_EQ(counts, std::vector<std::int64_t>{DentBlockEnumerator::UnknownCount});
    EXPECT_EQ(result->completions, 1);
    // The late answers change nothing.
    fake->enqueue(FakeTransport::answer(200, "5"));
    fake->enqueue(FakeTransport::answer(200, recordsJson(1, 2)));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(counts.size(), 1u);
    EXPECT_TRUE(result->ids.empty());
    EXPECT_EQ(result->completions, 1);
}

// The only strong reference goes at the end of the inner block, before an answer has arrived, so
// the enumerator has to keep itself through the count and then through the walk started from it.
TEST_F(DentBlockEnumeratorTest, CountThenWalkFromTheCountBlockKeepsTheEnumeratorAlive) {
    FakeArchive archive(*fake, 15);
    std::weak_ptr<DentBlockEnumerator> weak;
    std::vector<std::int64_t> ids;
    bool done = false;
    {
        auto enumerator = DentBlockEnumerator::withDentFilter(nullptr);
        weak = enumerator;
        // The block takes a raw pointer because a shared one would itself keep the enumerator
        // alive and make the check of `weak` meaningless.
        enumerator->countWithCompletionHandler([&, raw = enumerator.get()](std::int64_t count) {
            EXPECT_EQ(count, 15);
            raw->enumerateDentsWithChunkSize(
                10,
                [&](const DentPtr& d) {
                    ids.push_back(d->dentId().intValue());
                    return true;
                },
                [&] { done = true; });
        });
    }
    EXPECT_FALSE(weak.expired());
    runUntilIdle();
    EXPECT_EQ(ids, range(1, 15));
    EXPECT_TRUE(done);
    // Once the walk has completed nothing may hold the enumerator any longer; a reference left in
    // a stored block would show here.
    EXPECT_TRUE(weak.expired());
}

TEST_F(DentBlockEnumeratorTest, TheOneByOneEnumeratorWalksBothWays) {
    FakeArchive archive(*fake, 12);
    auto enumerator = DentEnumerator::withDentFilter(nullptr);
    std::vector<std::int64_t> seen;  // 0 for nothing
    auto record = [&](DentPtr d) { seen.push_back(d ? d->dentId().intValue() : 0); };
    // Before the first record there is nothing to go back to: the answer is empty, recorded as 0,
    // and the position does not move.
    enumerator->previousObject(record);
    for (int i = 0; i < 3; ++i) {
        enumerator->nextObject(record);
        runUntilIdle();
    }
    // The index counts from zero, so after three steps the enumerator is on record 3 at index 2.
    EXPECT_EQ(enumerator->currentIndex(), 2);
    // The queue is not run before the check, so going back to record 2 has to be answered at once
    // from the records already loaded.
    enumerator->previousObject(record);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2, 3, 2}));
    seen.clear();
    for (int i = 0; i < 12; ++i) {
        enumerator->nextObject(record);
        runUntilIdle();
    }
    // Starting at record 2, ten steps reach record 12 and the last two find nothing. Asking beyond
    // the end is allowed and gives an empty answer each time.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0}));
    // Pages of ten are fetched as needed. The second has two records and so marks the end; neither
    // stepping back nor asking past the end causes another request.
    EXPECT_EQ(queryOffsets(), (std::vector<std::string>{"0/10", "10/10"}));
}

}  // namespace
}  // namespace murvel
