// Pinmark records: definition fields, phrase tokens, and the two counts (one request for every waiter,
// kept once known, unknown on failure).
#include <gtest/gtest.h>

#include "app/Vello/VelloFixture.h"
#include "model/Pinmark.h"

namespace murvel {
namespace {

using support::FakeTransport;

TEST(PinmarkFieldsTest, ArgumentsAsObjectOrJsonText) {
    // Here the arguments are a JSON text that has to be parsed; the second pinmark below carries
    // them as an object, and the same getters serve both.
    auto vehicle = Pinmark::withDictionary(base::Dictionary{
        {"name", "Volvo"},
        {"streamType", "vehicle"},
        {"arguments",
         R"({"registrationNumber":"ABC123","countryCode":"SE","phrases":["ABC 123","ABC123"]})"}});
    EXPECT_EQ(vehicle->pinmarkCategory(), "vehicle");
    EXPECT_EQ(vehicle->registrationNumber(), "ABC123");
    EXPECT_EQ(vehicle->countryCode(), "SE");
    EXPECT_EQ(vehicle->thoroughfare(), std::nullopt);
    const auto& phrases = vehicle->phraseTokens();
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0]->displayValue(), "ABC 123");
    EXPECT_EQ(phrases[1]->displayValue(), "ABC123");
    // Compares addresses: the second call returns the very same list, so references to it taken
    // earlier stay usable.
    EXPECT_EQ(&vehicle->phraseTokens(), &phrases);  // built once

    auto home = Pinmark::withDictionary(base::Dictionary{
        {"streamType", "residence"},
        {"arguments",
         base::Dictionary{{"thoroughfare", "Storgatan 1"}, {"locality", "Lund"}, {"postalCode", "22100"}}}});
    EXPECT_EQ(home->thoroughfare(), "Storgatan 1");
    EXPECT_EQ(home->locality(), "Lund");
    EXPECT_EQ(home->postalCode(), "22100");

    // Text that is not JSON, JSON that is not an object, and a plain number are each treated as if
    // there were no arguments.
    for (base::Value bad : {base::Value("not json"), base::Value("[1,2]"), base::Value(5)}) {
        auto p = Pinmark::withDictionary(base::Dictionary{{"arguments", bad}});
        EXPECT_FALSE(p->arguments().has_value());
        EXPECT_TRUE(p->phraseTokens().empty());
        EXPECT_EQ(p->registrationNumber(), std::nullopt);
    }
}

TEST(PinmarkFieldsTest, ListSkipsElementsThatAreNotObjects) {
    // The number and the text are skipped without ending the list, and the order of the rest is
    // kept.
    auto list = Pinmark::pinmarksFromArray(
        base::Array{base::Dictionary{{"name", "A"}}, 3, "x", base::Dictionary{{"name", "B"}}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name(), "A");
    EXPECT_EQ(list[1]->name(), "B");
}

// Adds to the Vello fixture a way to collect count answers and a named pinmark, made anew for each
// test so that no count is carried over.
class PinmarkCountTest : public VelloFixture {
protected:
    using Answers = std::vector<std::optional<std::int64_t>>;
    // The callback shares ownership of the list, so a late answer still has somewhere to go. An
    // empty entry means that the count is unknown.
    Pinmark::CountCompletion record(std::shared_ptr<Answers> answers) {
        return [answers](std::optional<std::int64_t> count, const PinmarkPtr&) { answers->push_back(count); };
    }
    PinmarkPtr pinmark =
        Pinmark::withDictionary(base::Dictionary{{"name", "Volvo"}, {"streamType", "vehicle"}});
};

TEST_F(PinmarkCountTest, WaitersShareOneRequestAndTheCountIsKept) {
    // Manual delivery holds the answer back, so that the second and third callers arrive while the
    // first request is still under way.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto answers = std::make_shared<Answers>();
    for (int i = 0; i < 3; ++i) pinmark->requestDentCountWithCompletion(record(answers));
    runUntilIdle();
    ASSERT_EQ(fake->pendingCount(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the path.
    EXPECT_EQ(sentPath(0).rfind("querycount/session-1234/", 0), 0u);
    EXPECT_NE(sentPath(0).find("Volvo"), std::string::npos);
    fake->enqueue(FakeTransport::answer(200, "42"));
    fake->deliverAll();
    runUntilIdle();
    // The single answer reached each of the three waiters.
    EXPECT_EQ(*answers, (Answers{42, 42, 42}));

    // Known now: answered at once, no request.
    pinmark->requestDentCountWithCompletion(record(answers));
    // The queue is not run before this check, so the fourth answer must have come during the call
    // itself.
    EXPECT_EQ(answers->size(), 4u);
    EXPECT_EQ(answers->back(), 42);
    EXPECT_EQ(sent(), 1u);

    // The source count is its own number, never the record count.
    fake->setDelivery(FakeTransport::Delivery::Immediate);
    fake->respond("GET", "/Vello/queryproviders/", 200, "3");
    auto sources = std::make_shared<Answers>();
    pinmark->requestProviderCountWithCompletion(record(sources));
    runUntilIdle();
    pinmark->requestProviderCountWithCompletion(record(sources));
    // The second call is answered from the kept count, and the 3 shows that the known record count
    // of 42 was not used instead.
    EXPECT_EQ(*sources, (Answers{3, 3}));
    // One request for the record count and one for the source count.
    EXPECT_EQ(sent(), 2u);
}

TEST_F(PinmarkCountTest, AFailedOrUnreadableCountIsUnknownAndAskedAgain) {
    // The last field is how many error reports the failed request is expected to leave in the
    // fixture.
    struct Case {
        const char* name;
        bool providers;
        net::Result answer;
        std::size_t reportsAfter;
    };
    // Only the record count with a server error is reported. An unreadable number and both source
    // count failures end quietly, though the caller gets an unknown count each time.
    const Case cases[] = {
        {"record count, server error", false, FakeTransport::answer(500, "boom"), 1},
        {"record count, not a number", false, FakeTransport::answer(200, "many"), 0},
        {"source count, server error", true, FakeTransport::answer(500, "boom"), 0},
        {"source count, not a number", true, FakeTransport::answer(200, ""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pinmark for each case, so that the 7 learnt in one case does not answer the next
        // without a request.
        auto p = Pinmark::withDictionary(base::Dictionary{{"name", "Home"}});
        reports.clear();
        // Starts the count of sent requests again, which the check for two requests at the end of
        // each case relies on.
        fake->clearJournal();
        auto answers = std::make_shared<Answers>();
        auto ask = [&] {
            if (c.providers)
                p->requestProviderCountWithCompletion(record(answers));
            else
                p->requestDentCountWithCompletion(record(answers));
            runUntilIdle();
        };
        fake->enqueue(c.answer);
        ask();
        EXPECT_EQ(*answers, (Answers{std::nullopt}));
        EXPECT_EQ(reports.size(), c.reportsAfter);
        // Unknown is an empty optional and not 0; a stored 0 would fail this check.
        EXPECT_FALSE(c.providers ? p->providerCount() : p->dentCount());
        // The pending mark must be cleared on failure too, or the next caller would wait for a
        // request that has already ended.
        EXPECT_FALSE(c.providers ? p->isProviderCountPending() : p->isDentCountPending());

        fake->enqueue(FakeTransport::answer(200, "7"));
        ask();
        EXPECT_EQ(answers->back(), 7);
        // The failure was not kept as a result: the second question sent a request of its own.
        EXPECT_EQ(sent(), 2u);
    }
}

TEST_F(PinmarkCountTest, APinmarkWithoutNameAnswersNothingAtOnce) {
    auto unnamed = Pinmark::withDictionary(base::Dictionary{{"streamType", "other"}});
    auto answers = std::make_shared<Answers>();
    unnamed->requestDentCountWithCompletion(record(answers));
    unnamed->requestProviderCountWithCompletion(record(answers));
    // There is no name to ask about, so both answers come inside the calls, without the queue
    // being run.
    EXPECT_EQ(*answers, (Answers{std::nullopt, std::nullopt}));
    EXPECT_EQ(sent(), 0u);
}

}  // namespace
}  // namespace murvel
