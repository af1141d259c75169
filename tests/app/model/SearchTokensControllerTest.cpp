/*
 * Drives a SearchTokensController against a fake transport and records what its delegate hears. A
 * prefix of three or more characters becomes a getprefixedtags request whose parsed tokens come
 * back through receivedTokens(), while refreshCommonTokens() uses a retriever of its own and
 * reports to receivedCommonTokens(). Answers are queued in the fake and reach the delegate when
 * runUntilIdle() turns the loop. Two tests switch to manual delivery, which holds requests open
 * until deliverAll(), so that the controller can change or go away in between.
 */
#include "model/SearchTokensController.h"

#include <gtest/gtest.h>

#include "Vello/JSONVelloRetriever.h"
#include "app/Vello/VelloFixture.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Stores the two callbacks separately, one entry per call, so tests can check how often each came.
// A missing list is kept as nullopt, apart from an empty list, because the controller uses the two
// for different outcomes.
class RecordingDelegate : public SearchTokensDelegate {
public:
    void receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) override {
        prefixed.push_back(tokens ? std::optional<std::vector<std::string>>(names(*tokens)) : std::nullopt);
    }
    void receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) override {
        common.push_back(names(tokens));
    }

    // Reduces tokens to their display values; "?" stands for a token without one, so it shows up
    // in a comparison instead of vanishing.
    static std::vector<std::string> names(const std::vector<DeetSearchTokenPtr>& tokens) {
        std::vector<std::string> out;
        for (const auto& t : tokens) out.push_back(t->displayValue().value_or("?"));
        return out;
    }
    std::vector<std::optional<std::vector<std::string>>> prefixed;
    std::vector<std::vector<std::string>> common;
};

// The bare 7 is not an object and has to be skipped without losing its neighbours: the list reads
// as Anna, Annual.
constexpr const char* Tokens =
    R"([{"displayValue": "Anna", "name": "person", "value": "p1"}, 7, {"displayValue": "Annual", "name": "tag", "value": "t1"}])";

class SearchTokensControllerTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        controller.setDelegate(delegate);
    }
    // Declared ahead of the controller, so it is destroyed after it.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    SearchTokensController controller;
};

TEST_F(SearchTokensControllerTest, OnlyPrefixesOfThreeOrMoreAreAskedAbout) {
    struct Case {
        std::optional<std::string> prefix;
        std::optional<std::string> path;  // nothing: not sent
    };
    // Length is counted in characters, not bytes. The prefix is percent-encoded as one path
    // segment: the slash in "a/b" must become %2F, or it would start a new segment.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"åä", std::nullopt},  // two characters, four bytes
        {"abc", "getprefixedtags/session-1234/abc"},
        {"a b", "getprefixedtags/session-1234/a%20b"},
        {"Åsa", "getprefixedtags/session-1234/%C3%85sa"},
        {"a/b", "getprefixedtags/session-1234/a%2Fb"},
    };
    for (const auto& c : cases) {
        fake->clearJournal();
        delegate->prefixed.clear();
        // Each round queues the same answer, so it makes no difference which request uses it up.
        fake->enqueue(FakeTransport::answer(200, Tokens));
        controller.setPrefix(c.prefix);
        EXPECT_EQ(controller.prefix(), c.prefix);
        if (!c.path) {
            EXPECT_EQ(sent(), 0u) << c.prefix.value_or("nil");
            // A short prefix is answered at once with nothing, not an empty list.
            ASSERT_EQ(delegate->prefixed.size(), 1u);
            EXPECT_FALSE(delegate->prefixed[0]);
            EXPECT_FALSE(controller.tokensRetriever());
            continue;
        }
        runUntilIdle();
        EXPECT_EQ(sentPath(0), *c.path);
        ASSERT_EQ(delegate->prefixed.size(), 1u);
        EXPECT_EQ(delegate->prefixed[0], (std::vector<std::string>{"Anna", "Annual"}));
    }
}

TEST_F(SearchTokensControllerTest, ALateAnswerForAnEarlierPrefixIsIgnored) {
    // Both requests are open before the first answer exists, so the second prefix overtakes the
    // first. Just "new" may reach the delegate, and just once.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    controller.setPrefix("abc");
    controller.setPrefix("abcd");
    fake->enqueue(FakeTransport::answer(200, R"([{"displayValue": "old", "name": "tag", "value": "1"}])"));
    fake->enqueue(FakeTransport::answer(200, R"([{"displayValue": "new", "name": "tag", "value": "2"}])"));
    fake->deliverAll();
    runUntilIdle();
    ASSERT_EQ(delegate->prefixed.size(), 1u);
    EXPECT_EQ(delegate->prefixed[0], std::vector<std::string>{"new"});

    // Failures and answers that are not a token list give an empty list.
    for (const auto& answer : {FakeTransport::answer(500, "x"), FakeTransport::answer(200, R"({"a": 1})"),
                               FakeTransport::answer(200, "")}) {
        // The three answers are a server error, an object where an array is expected, and an empty
        // body. Each must end in one call with an empty list, unlike the nullopt a short prefix
        // gets. Setting the same prefix again still brings a fresh answer.
        delegate->prefixed.clear();
        controller.setPrefix("xyz");
        fake->enqueue(answer);
        fake->deliverAll();
        runUntilIdle();
        ASSERT_EQ(delegate->prefixed.size(), 1u);
        EXPECT_EQ(delegate->prefixed[0], std::vector<std::string>{});
    }
}

TEST_F(SearchTokensControllerTest, CommonTokensReuseOneRequest) {
    // This one registered answer serves both requests counted below.
    fake->respond("GET", "/Vello/getcommontags/session-1234", 200, Tokens, {}, true);
    controller.refreshCommonTokens();
    auto first = controller.commonRetriever();
    // The retriever object is reused, yet a refresh is not swallowed: two calls make two requests
    // and two deliveries.
    controller.refreshCommonTokens();
    runUntilIdle();
    EXPECT_EQ(controller.commonRetriever(), first);
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(delegate->common,
              (std::vector<std::vector<std::string>>{{"Anna", "Annual"}, {"Anna", "Annual"}}));
    EXPECT_TRUE(delegate->prefixed.empty());
}

TEST_F(SearchTokensControllerTest, NoAnswerReachesAControllerThatIsGone) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    {
        // The controller is destroyed at the end of this scope with both requests still open. The
        // fixture keeps the delegate alive, so a late callback would be recorded and caught below.
        SearchTokensController shortLived;
        shortLived.setDelegate(delegate);
        shortLived.setPrefix("abc");
        shortLived.refreshCommonTokens();
    }
    fake->enqueue(FakeTransport::answer(200, Tokens));
    fake->enqueue(FakeTransport::answer(200, Tokens));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_TRUE(delegate->prefixed.empty());
    EXPECT_TRUE(delegate->common.empty());
}

}  // namespace
}  // namespace murvel
