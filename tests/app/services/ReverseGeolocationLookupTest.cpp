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
        base::Settings::setForTesting(base::Dictionary{{"geocodingURL", "https://geo.example/reverse"},
                                                       {"geocodingKey", "0123456789abcdef0123"}});
        ReverseGeolocationLookup::setLanguageSourceForTesting([this] { return language; });
        ReverseGeolocationLookup::setGazetteerForTesting(std::vector<views::MapData::City>());
        ReverseGeolocationLookup::clearCacheForTesting();
    }
    void TearDown() override {
        ReverseGeolocationLookup::setContentSource(nullptr);
        ReverseGeolocationLookup::clearCacheForTesting();
        ReverseGeolocationLookup::setGazetteerForTesting(std::nullopt);
        ReverseGeolocationLookup::setLanguageSourceForTesting(nullptr);
        base::Settings::reload();
        installation_.reset();
    }

    std::string language = "en_GB";
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

const char* kAnswer =
    R"({"display_name":"Gamla stan, Stockholm, Sweden","address":{"suburb":"Gamla stan","city":"Stockholm","country":"Sweden"}})";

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

// Without a server, or when it fails, the bundled gazetteer names the place: the city nearest the centre and
// its country, the country alone for a wide region; a failed server's name is not kept.
TEST_F(ReverseGeolocationLookupTest, TheGazetteerNamesPlacesWithoutAServer) {
    auto city = [](const char* name, const char* country, double lat, double lon) {
        views::MapData::City c;
        c.name = name;
        c.country = country;
        c.coordinate = {lat, lon};
        return c;
    };
    ReverseGeolocationLookup::setGazetteerForTesting(std::vector<views::MapData::City>{
        city("Stockholm", "SE", 59.3293, 18.0686), city("Uppsala", "SE", 59.8586, 17.6389),
        city("Oslo", "NO", 59.9139, 10.7522)});
    struct Case {
        Coordinate pt1, pt2;
        std::string language;
        std::optional<std::string> name;
    } cases[] = {
        {{59.80, 17.60}, {59.90, 17.70}, "en_GB", "Uppsala, Sweden"},
        {{59.90, 10.70}, {59.80, 10.80}, "sv_SE", "Oslo, Norge"},  // corners in either order
        {{50, 5}, {66, 28}, "en_GB", "Sweden"},                    // over 1000 km across
    };
    for (const char* endpoint : {"", "https://geo.example/reverse"}) {
        base::Settings::setForTesting(base::Dictionary{{"geocodingURL", endpoint}});
        ReverseGeolocationLookup::clearCacheForTesting();
        for (const auto& c : cases) {
            language = c.language;
            if (*endpoint) fake->enqueue(support::FakeTransport::answer(500, ""));
            auto lookup = ReverseGeolocationLookup::withRegion(c.pt1, c.pt2);
            std::optional<std::string> name;
            lookup->lookupRegionWithComponentCount(-1, [&](auto n) { name = n; });
            runUntilIdle();
            EXPECT_EQ(name, c.name) << endpoint << " " << c.pt1.latitude;
            EXPECT_EQ(ReverseGeolocationLookup::withRegion(c.pt1, c.pt2)->hasCompleted(), !*endpoint)
                << endpoint;
        }
    }
    EXPECT_EQ(ReverseGeolocationLookup::gazetteerResult({1, 1}, {2, 2}, {}, "en"), std::nullopt);
}

TEST_F(ReverseGeolocationLookupTest, TheLookupOutlivesItsCaller) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    fake->respond("GET", "/reverse", 200, kAnswer);
    std::optional<std::string> name;
    ReverseGeolocationLookup::withRegion({1, 1}, {2, 2})->lookupWithCompletionHandler([&](auto n) {
        name = n;
    });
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

TEST_F(ReverseGeolocationLookupTest, BuiltInRegionsAreNamedWithoutARequestInEnglishOrSwedish) {
    fake->setFallback(support::FakeTransport::answer(200, kAnswer));
    struct Case {
        Coordinate pt1, pt2;
        std::string language;
        std::optional<std::string> name;  // nothing: asked of the server
    } cases[] = {
        {{20, -30}, {80, 60}, "sv_SE", "Europa"},  // Europe's box, but neither EMEA's, Africa's nor Asia's
        {{20, -30}, {80, 60}, "en_US", "Europe"},
        {{20, -30}, {80, 60}, "sv", "Europe"},  // two letters: English
        {{20, -30}, {80, 60}, "de_DE", std::nullopt},
        {{80, 60}, {20, -30}, "en_GB", std::nullopt},  // north-east corner first covers nothing
        {{-30, -20}, {85, 70}, "en_GB", "EMEA"},       // covers Europe too; EMEA is tried first
        // The world map covers regions apart from EMEA too: it is not EMEA alone.
        {{-85, -180}, {85, 180}, "en_GB", "EMEA and America"},
        {{-70, -105}, {85, 100}, "sv_SE", "EMEA och Sydamerika"},
        {{10, 30}, {45, 60}, "sv_SE", "Mellanöstern"},
        {{50, 0}, {75, 30}, "en_GB", "Scandinavia"},
    };
    for (const auto& c : cases) {
        ReverseGeolocationLookup::clearCacheForTesting();
        language = c.language;
        const std::size_t before = fake->requestCount();
        auto lookup = ReverseGeolocationLookup::withRegion(c.pt1, c.pt2);
        std::optional<std::string> heard;
        bool called = false;
        lookup->lookupWithCompletionHandler([&](std::optional<std::string> name) {
            called = true;
            heard = name;
        });
        runUntilIdle();
        ASSERT_TRUE(called) << c.language;
        if (c.name) {
            EXPECT_EQ(heard, c.name) << c.language;
            EXPECT_EQ(fake->requestCount(), before) << *c.name;
            EXPECT_EQ(lookup->selectedLocationName(), *c.name);
            // Not cached: a new lookup works it out again.
            EXPECT_FALSE(ReverseGeolocationLookup::findInCache(c.pt1, c.pt2));
        } else {
            EXPECT_EQ(fake->requestCount(), before + 1) << c.language;
            EXPECT_EQ(heard, "Gamla stan, Stockholm");
        }
    }
}

}  // namespace
}  // namespace murvel

namespace murvel {
namespace {

// Where the application tells what lies inside a rectangle (a cluster's cell, the visible map), the records
// name it: the populated place nearest them, not the one nearest the rectangle's centre, and the regions and
// countries that hold them rather than those its edges take in. With the bundled gazetteer.
TEST_F(ReverseGeolocationLookupTest, AreasAreNamedByTheirRecordsNearestPlaces) {
    ReverseGeolocationLookup::setGazetteerForTesting(std::nullopt);
    base::Settings::setForTesting(base::Dictionary{{"geocodingURL", ""}});
    using Inside = std::vector<ReverseGeolocationLookup::Inside>;
    const Inside gothenburg{{{57.71, 11.98}, 40}, {{57.69, 11.96}, 3}}, are{{{63.40, 13.07}, 12}},
        newYork{{{40.72, -74.01}, 25}}, stockholm{{{59.33, 18.07}, 50}, {{59.31, 18.08}, 5}},
        barcelona{{{41.39, 2.17}, 30}}, tokyo{{{35.68, 139.65}, 20}};
    auto plus = [](Inside a, const Inside& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        Coordinate southWest, northEast;
        Inside inside;
        std::string language;
        std::string name;
    } cases[] = {
        // A cell whose middle lies by Växjö, its records in Gothenburg.
        {{54, 11.25}, {59.75, 18.4}, gothenburg, "en_GB", "Göteborg, Sweden"},
        {{62, 11}, {65, 16}, are, "en_GB", "Östersund, Sweden"},
        {{38, -80}, {44, -70}, newYork, "en_US", "New York City, United States"},
        // The district a photo was taken in gives way to its city.
        {{59, 17.5}, {60, 18.5}, stockholm, "sv_SE", "Stockholm, Sverige"},
        // Over 1000 km across, places in one country: the country.
        {{50, 0}, {70, 30}, plus(gothenburg, are), "en_GB", "Sweden"},
        // Several countries: the smallest region that holds them, else those that hold them.
        {{35, -10}, {70, 30}, plus(gothenburg, barcelona), "sv_SE", "Europa"},
        {{-85, -180},
         {85, 180},
         plus(plus(stockholm, barcelona), plus(newYork, tokyo)),
         "en_GB",
         "EMEA, America and Japan"},
    };
    Inside shown;
    std::vector<std::pair<Coordinate, Coordinate>> asked;
    ReverseGeolocationLookup::setContentSource(
        [&](Coordinate southWest, Coordinate northEast, ReverseGeolocationLookup::InsideCompletion done) {
            asked.emplace_back(southWest, northEast);
            done(shown);
        });
    for (const auto& c : cases) {
        language = c.language;
        shown = c.inside;
        std::optional<std::string> heard;
        // Corners in either order name the same rectangle.
        ReverseGeolocationLookup::withRegion(c.northEast, c.southWest)
            ->lookupRegionWithComponentCount(-1, [&](auto name) { heard = name; });
        runUntilIdle();
        EXPECT_EQ(heard, c.name);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().first, c.southWest) << c.name;
        EXPECT_EQ(asked.back().second, c.northEast) << c.name;
    }
    // Nothing known inside: named as without the records (here by the city nearest the middle).
    shown = {};
    language = "en_GB";
    std::optional<std::string> heard;
    ReverseGeolocationLookup::withRegion({59.8, 17.6}, {59.9, 17.7})
        ->lookupWithCompletionHandler([&](auto name) { heard = name; });
    runUntilIdle();
    EXPECT_EQ(heard, "Uppsala, Sweden");
}

}  // namespace
}  // namespace murvel
