#include "model/ReverseGeolocationLookup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/Json.h"
#include "base/Settings.h"
#include "support/FakeTransport.h"
#include "support/ManualClockFixture.h"

namespace murvel {
namespace {

class ReverseGeolocationLookupTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        installation_ = fake->installAsDefault();
        base::Settings::setForTesting(
            base::Dictionary{{"geocodingURL", "https://geo.example/reverse"}, {"geocodingKey", "0123456789abcdef0123"}});
        ReverseGeolocationLookup::setLanguageSourceForTesting([this] { return language; });
        ReverseGeolocationLookup::clearCacheForTesting();
    }
    void TearDown() override {
        ReverseGeolocationLookup::clearCacheForTesting();
        ReverseGeolocationLookup::setLanguageSourceForTesting(nullptr);
        base::Settings::reload();
        installation_.reset();
    }

    std::string language = "en_GB";
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

const char* kAnswer = R"({"display_name":"Gamla stan, Stockholm, Sweden","address":{"suburb":"Gamla stan","city":"Stockholm","country":"Sweden"}})";

TEST_F(ReverseGeolocationLookupTest, RequestFormAndAnswer) {
    language = "sv_SE";
    fake->respond("GET", "/reverse", 200, kAnswer);
    auto lookup = ReverseGeolocationLookup::withRegion({59.32, 18.06}, {59.33, 18.08});
    std::vector<std::optional<std::string>> names;
    lookup->lookupWithCompletionHandler([&](std::optional<std::string> name) {
        EXPECT_TRUE(lookup->hasCompleted());  // stored before the caller hears of it
        names.push_back(name);
    });
    runUntilIdle();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "Gamla stan, Stockholm");
    EXPECT_EQ(lookup->selectedLocationName(), "Stockholm");
    EXPECT_EQ(fake->lastRequest().url.absoluteString(),
              "https://geo.example/reverse?format=json&key=0123456789abcdef0123&lat=59.325&lon=18.07&zoom=13"
              "&accept-language=sv");

    // The same corners are answered from the cache, at once and without a request; the other order is
    // another key.
    auto again = ReverseGeolocationLookup::withRegion({59.32, 18.06}, {59.33, 18.08});
    EXPECT_TRUE(again->hasCompleted());
    std::optional<std::string> cached;
    again->lookupRegionWithComponentCount(1, [&](std::optional<std::string> name) { cached = name; });
    EXPECT_EQ(cached, "Gamla stan");
    EXPECT_EQ(fake->requestCount(), 1u);
    EXPECT_FALSE(ReverseGeolocationLookup::withRegion({59.33, 18.08}, {59.32, 18.06})->hasCompleted());
}

TEST_F(ReverseGeolocationLookupTest, FailuresAnswerNothingAndAreAskedAgain) {
    struct Case {
        net::Result result;
    } cases[] = {
        {support::FakeTransport::answer(500, kAnswer)},
        {support::FakeTransport::answer(200, "[1,2]")},
        {support::FakeTransport::answer(200, "not json")},
        {support::FakeTransport::error(-1009)},
    };
    for (const auto& c : cases) {
        fake->enqueue(c.result);
        auto lookup = ReverseGeolocationLookup::withRegion({10, 10}, {10.5, 10.5});
        int calls = 0;
        std::optional<base::Dictionary> answer;
        lookup->detailedLookupWithCompletionHandler([&](std::optional<base::Dictionary> a) {
            ++calls;
            answer = a;
        });
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(answer);
        EXPECT_FALSE(lookup->hasCompleted());
        EXPECT_EQ(lookup->selectedLocationName(), "...");
    }
    EXPECT_EQ(fake->requestCount(), 4u);  // nothing was cached

    // Without an endpoint, or with one that is not https, the lookup fails at once.
    for (const char* endpoint : {"", "http://geo.example/reverse"}) {
        base::Settings::setForTesting(base::Dictionary{{"geocodingURL", endpoint}});
        int calls = 0;
        ReverseGeolocationLookup::withRegion({1, 1}, {2, 2})->lookupWithCompletionHandler([&](auto name) {
            ++calls;
            EXPECT_FALSE(name);
        });
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(fake->requestCount(), 4u);
}

TEST_F(ReverseGeolocationLookupTest, TheLookupOutlivesItsCaller) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    fake->respond("GET", "/reverse", 200, kAnswer);
    std::optional<std::string> name;
    ReverseGeolocationLookup::withRegion({1, 1}, {2, 2})->lookupWithCompletionHandler([&](auto n) { name = n; });
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(name, "Gamla stan, Stockholm");
}

TEST(ReverseGeolocationLookup, ZoomNamesAndLanguage) {
    struct ZoomCase {
        double km;
        int zoom;
    } zooms[] = {{2500, 1}, {1500, 3}, {60, 5}, {30, 10}, {3, 12}, {1.5, 13}, {0.05, 13}, {0, 13}};
    for (const auto& z : zooms) EXPECT_EQ(ReverseGeolocationLookup::zoomForDistance(z.km), z.zoom) << z.km;
    EXPECT_EQ(ReverseGeolocationLookup::zoomForDistance(std::nan("")), 18);
    EXPECT_NEAR(ReverseGeolocationLookup::distanceFromPt1({0, 0}, {0, 1}), 111.22, 0.01);

    EXPECT_EQ(ReverseGeolocationLookup::formatResult("Uppsala, Sweden", 2), "Uppsala, Sweden");
    EXPECT_EQ(ReverseGeolocationLookup::formatResult("A, B, C", 2), "A, B");
    EXPECT_EQ(ReverseGeolocationLookup::formatResult("A", 2), "A");
    EXPECT_FALSE(ReverseGeolocationLookup::formatResult(std::nullopt, 2));

    auto pick = [](const char* json) {
        return ReverseGeolocationLookup::pickTopicLocationName(base::Json::parse(json)->dictionary());
    };
    EXPECT_EQ(pick(R"({"country":"Sweden","state":"Uppsala län","town":"Knivsta"})"), "Knivsta");
    EXPECT_EQ(pick(R"({"country":"Sweden","county":"Uppsala"})"), "Uppsala");
    EXPECT_EQ(pick(R"({"region":"Europe"})"), "Europe");
    EXPECT_EQ(pick("{}"), "...");
    EXPECT_EQ(ReverseGeolocationLookup::pickTopicLocationName(std::nullopt), "...");

    EXPECT_EQ(ReverseGeolocationLookup::buildCacheKey({1.5, -2}, {3, 4.123456}),
              "(1.50000, -2.00000)-(3.00000, 4.12346)");
}

}  // namespace
}  // namespace murvel
