// Titles, descriptions, colours, region and period texts and place names of filters.
#include <gtest/gtest.h>

#include "base/Calendar.h"
#include "base/DateIntervalFormatter.h"
#include "base/Json.h"
#include "base/Locale.h"
#include "base/Settings.h"
#include "base/TimeZone.h"
#include "model/DentFilter.h"
#include "model/HTMLColor.h"
#include "model/ReverseGeolocationLookup.h"
#include "support/FakeTransport.h"
#include "support/ManualClockFixture.h"

namespace murvel {
namespace {

DentFilterPtr titleFilterOf(std::string_view json) {
    return DentFilter::withDictionary(base::Json::parse(json)->dictionary());
}

// Two tokens of the same name: the title takes the first display value, and the colour is the one
// for persons alone.
const char* kPersons =
    R"({"operation":"inSearchTokens","tokens":[{"name":"person","value":"1","displayValue":"Ann"},
                           {"name":"person","value":"2","displayValue":"Bo"}]})";
// Mixing a tag with a person makes the token filter lose the person colour.
const char* kPersonAndTag =
    R"({"operation":"inSearchTokens","tokens":[{"name":"person","value":"1","displayValue":"Ann"},
                                {"name":"tag","value":"x","displayValue":"Trip"}]})";

// A title comes from a root display value if there is one, otherwise from the category names or
// the first token. Where none of these gives text, the title is an empty string, not an absent
// value.
TEST(DentFilterTitle, TitlesAndDescriptions) {
    EXPECT_EQ(DentFilter::emptyFilter()->title(), "");
    EXPECT_EQ(DentFilter::withDictionary(std::nullopt)->title(), "");
    EXPECT_EQ(DentFilter::withCategories({"event", "media"})->title(), "Events, Photos");
    EXPECT_EQ(titleFilterOf(kPersons)->title(), "Ann");
    EXPECT_EQ(titleFilterOf(R"({"operation":"inTextTokens","tokens":["beach","sun"]})")->title(), "beach");
    EXPECT_EQ(titleFilterOf(R"({"operation":"inSearchTokens","tokens":[{"name":"person"}]})")->title(), "");
    EXPECT_EQ(titleFilterOf(R"({"operation":"inTextTokens","tokens":[7]})")->title(),
              "");  // logged, no title
    // The title never descends into conjuncts, but a display value anywhere at the root wins.
    EXPECT_EQ(titleFilterOf(
                  R"({"operation":"and","conjuncts":[{"operation":"inCategories","categories":["media"]}]})")
                  ->title(),
              "");
    EXPECT_EQ(titleFilterOf(R"({"operation":"and","conjuncts":[],"displayValue":"Holiday"})")->title(),
              "Holiday");
    // An unknown category falls back to the literal "document", in lower case, unlike the known
    // titles such as "Music".
    EXPECT_EQ(DentFilter::filterCategoryTitle("weird"), "document");
    EXPECT_EQ(titleFilterOf(R"({"operation":"inCategories","categories":["music","weird"]})")
                  ->categoriesDescription(),
              "Music, document");

    EXPECT_EQ(DentFilter::withDentIds(base::Array{1, 2}, "Selected items")->filterDescription(),
              "Selected items");
    // Without a display text the description counts the ids, three here. If the ids array is
    // missing as well there is no description at all, instead of "0 items".
    EXPECT_EQ(titleFilterOf(R"({"operation":"inDentIds","ids":[4,5,6]})")->filterDescription(), "3 items");
    EXPECT_FALSE(titleFilterOf(R"({"operation":"inDentIds"})")->filterDescription());
    EXPECT_FALSE(DentFilter::withCategories({"media"})->filterDescription());
}

// "36314C" serves as the fallback: it is expected for several categories together, for a lone
// category without a colour of its own such as music, for a negation and for an unknown operation.
TEST(DentFilterTitle, Colours) {
    struct Case {
        const char* json;
        const char* colour;
    } cases[] = {
        {R"({"operation":"inCategories","categories":["media"]})", "86238A"},
        {R"({"operation":"inCategories","categories":["message"]})", "C91F55"},
        {R"({"operation":"inCategories","categories":["contact"]})", "6BAF2E"},
        {R"({"operation":"inCategories","categories":["event","media"]})", "36314C"},
        {R"({"operation":"inCategories","categories":["music"]})", "36314C"},
        {R"({"operation":"inArea"})", "F4BA38"},
        {R"({"operation":"or","disjuncts":[]})", "F4BA38"},
        {R"({"operation":"inPeriod","from":0,"to":1})", "36314C"},
        {kPersons, "7CB93C"},
        {kPersonAndTag, "1E5578"},
        {R"({"operation":"inTextTokens","tokens":["a"]})", "1E5578"},
        {R"({"operation":"inProviderTypes","providerTypes":["u"]})", "962c97"},
        {R"({"operation":"not","operand":{"operation":"inArea"}})", "36314C"},
        {R"({"operation":"whatever"})", "36314C"},
    };
    for (const auto& c : cases) {
        auto f = titleFilterOf(c.json);
        // The hex text carries no leading '#', and its letter case matters to this comparison, as
        // "962c97" shows.
        EXPECT_EQ(f->filterHTMLColor(), c.colour) << c.json;
        // Ties the colour object to the same table, so the text and the colour cannot drift apart.
        EXPECT_EQ(f->filterColor(), *HTMLColor::colorWithHTMLColor(c.colour)) << c.json;
    }
}

// The text gives the centre of the area, not a corner, in whole degrees and minutes with the
// hemisphere as a letter.
TEST(DentFilterTitle, RegionTexts) {
    auto area = [](double lat, double latSpan, double lon, double lonSpan) {
        return DentFilter::withDictionary(base::Dictionary{{"operation", "inArea"},
                                                           {"minLatitude", lat},
                                                           {"latitudeSpan", latSpan},
                                                           {"minLongitude", lon},
                                                           {"longitudeSpan", lonSpan}});
    };
    // Latitude -34 + 0.5 / 2 = -33.75 reads 33° 45' S, and longitude -71 + 1 / 2 = -70.5 reads 70°
    // 30' W.
    EXPECT_EQ(area(-34, 0.5, -71, 1)->regionDescription(), "33° 45' S 70° 30' W");
    EXPECT_EQ(area(59, 1, 18, 0.5)->regionDescription(), "59° 30' N 18° 15' E");
    // Minutes are cut off, not rounded: 0.999 * 60 = 59.94 stays 59', so 60' cannot appear. The
    // letter follows the sign of the exact value, hence S for -0.01 although its degrees and
    // minutes are both 0.
    EXPECT_EQ(area(-0.01, 0, 0.999, 0)->regionDescription(), "0° 0' S 0° 59' E");
    // Missing numbers count as 0, and zero itself reads as N and E.
    EXPECT_EQ(titleFilterOf(R"({"operation":"inArea"})")->regionDescription(), "0° 0' N 0° 0' E");
    auto f = area(10, 2, 20, 4);
    EXPECT_EQ(f->regionBottomLeftPoint().latitude, 10);
    EXPECT_EQ(f->regionBottomLeftPoint().longitude, 20);
    // The top right corner is the minimum plus the span: 10 + 2 = 12 and 20 + 4 = 24.
    EXPECT_EQ(f->regionTopRightPoint().latitude, 12);
    EXPECT_EQ(f->regionTopRightPoint().longitude, 24);
}

TEST(DentFilterTitle, PeriodTexts) {
    // Zone and locale are fixed because they shape the texts, and because `march1` is midnight in
    // UTC but not in most other zones.
    base::TimeZone::setCurrent(base::TimeZone::utc());
    base::Locale::setCurrent(base::Locale("en_US"));
    const double march1 = 1583020800;  // 2020-03-01 00:00:00 UTC
    auto text = [](double from, double to) {
        return DentFilter::withPeriodFrom(from, to)->periodDescription();
    };
    const auto& day = DentFilter::dayDateFormatter();
    const auto& hour = DentFilter::hourDateFormatter();
    // The last second of the day reads as the next midnight, so the day formatter shows it.
    EXPECT_EQ(text(march1, march1 + 86399), day.string(base::Date(march1), base::Date(march1 + 86400)));
    // Three hours inside one day use the hour formatter, since a day alone would hide the length
    // of the period.
    EXPECT_EQ(text(march1, march1 + 3 * 3600),
              hour.string(base::Date(march1), base::Date(march1 + 3 * 3600)));
    // 123 hours, or 442800 seconds. The period does not end on midnight, yet at this length the
    // day formatter is still chosen.
    const double fiveDaysThreeHours = (5 * 24 + 3) * 3600;
    EXPECT_EQ(text(march1, march1 + fiveDaysThreeHours),
              day.string(base::Date(march1), base::Date(march1 + fiveDaysThreeHours)));
    EXPECT_EQ(text(march1, march1 + 2 * 86400),
              day.string(base::Date(march1), base::Date(march1 + 2 * 86400)));
    // Guards the comparisons above: if both formatters gave the same text for one range, the tests
    // could not tell which of them had been picked.
    EXPECT_NE(day.string(base::Date(march1), base::Date(march1 + 3 * 3600)),
              hour.string(base::Date(march1), base::Date(march1 + 3 * 3600)));
    // Checks that some text comes out for a 40-day range, without fixing its wording.
    EXPECT_FALSE(
        DentFilter::monthDateFormatter().string(base::Date(march1), base::Date(march1 + 40 * 86400)).empty());
    // Both settings are process-wide, so they are put back for the tests that follow. The checks
    // above are all EXPECT and do not leave the function early, so these lines are reached.
    base::Locale::setCurrent(std::nullopt);
    base::TimeZone::setCurrent(std::nullopt);
}

TEST(DentFilterTitle, DebugDescription) {
    // The debug text prints period ends as clock times, which would shift with the zone of the
    // machine.
    base::TimeZone::setCurrent(base::TimeZone::utc());
    EXPECT_EQ(DentFilter::emptyFilter()->description(), "(match anything)");
    EXPECT_EQ(DentFilter::dentFilterMatchingNothing()->description(), "(match nothing)");
    EXPECT_EQ(DentFilter::withDentIds(base::Array{7}, "Selected items")->description(),
              "('Selected items': Dent ID's: 7)");
    // The operator goes between the parts, and every nested filter keeps its own brackets, so the
    // grouping can be read from the text.
    EXPECT_EQ(
        titleFilterOf(R"({"operation":"and","conjuncts":[{"operation":"inCategories","categories":["media"]},
                        {"operation":"inCategories","categories":["event"]}]})")
            ->description(),
        "((categories: media) :and: (categories: event))");
    // The fraction of the start time is dropped: 1583020800.7 prints as 00:00:00, and the end,
    // 3600 seconds after the whole second, as 01:00:00.
    EXPECT_EQ(titleFilterOf(R"({"operation":"or","disjuncts":[{"operation":"inTextTokens","tokens":["a","b"]},
                        {"operation":"not","operand":{"operation":"inCategories","categories":["media","message"]}},
                        {"operation":"inPeriod","from":1583020800.7,"to":1583024400}]})")
                  ->description(),
              "((Text Tokens: 'a' 'b') :or: (not: (categories: media message)) :or: "
              "(inPeriod: [2020-03-01 00:00:00] .. [2020-03-01 01:00:00]))");
    EXPECT_EQ(titleFilterOf(kPersonAndTag)->description(),
              "(Search Tokens: (person: 1 'Ann') (tag: x 'Trip'))");
    // Coordinates are printed with six decimals, and a non-empty display value is put in front in
    // quotes.
    EXPECT_EQ(titleFilterOf(R"({"operation":"inArea","minLatitude":59,"minLongitude":18,"latitudeSpan":0.5,
                        "longitudeSpan":0.25,"displayValue":"Here"})")
                  ->description(),
              "('Here': inArea: SW(59.000000, 18.000000) - span(0.500000, 0.250000))");
    EXPECT_EQ(titleFilterOf(R"({"operation":"inProviderTypes","providerTypes":["u-1"]})")->description(),
              "(providers: u-1)");
    // An unknown operation keeps its name followed by (?), and an empty display value adds no
    // quoted prefix.
    EXPECT_EQ(titleFilterOf(R"({"operation":"near","displayValue":""})")->description(), "(near(?))");
    base::TimeZone::setCurrent(std::nullopt);
}

// Routes place lookups to a fake transport and replaces the language source, the gazetteer and the
// geocoding address. These are global, so whatever SetUp changes TearDown has to undo.
class DentFilterPlaceTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        installation_ = fake->installAsDefault();
        base::Settings::setForTesting(base::Dictionary{{"geocodingURL", "https://geo.example/reverse"}});
        ReverseGeolocationLookup::setLanguageSourceForTesting([] { return "en_US"; });
        // No gazetteer to fall back on: a failed server leaves the place unnamed.
        ReverseGeolocationLookup::setGazetteerForTesting(std::vector<views::MapData::City>());
        // Place names are cached beyond the life of one filter, so an answer left by an earlier
        // test could otherwise be served without any request.
        ReverseGeolocationLookup::clearCacheForTesting();
    }
    // The cache is emptied here too, so that names made up for these tests do not reach others.
    // The fake transport is released last, after the other settings are back.
    void TearDown() override {
        ReverseGeolocationLookup::clearCacheForTesting();
        ReverseGeolocationLookup::setGazetteerForTesting(std::nullopt);
        ReverseGeolocationLookup::setLanguageSourceForTesting(nullptr);
        base::Settings::reload();
        installation_.reset();
    }
    // The centre is 59.3 + 0.05 = 59.35 and 18 + 0.05 = 18.05, the coordinates expected in the
    // request.
    DentFilterPtr area = DentFilter::withDictionary(base::Dictionary{{"operation", "inArea"},
                                                                     {"minLatitude", 59.3},
                                                                     {"latitudeSpan", 0.1},
                                                                     {"minLongitude", 18},
                                                                     {"longitudeSpan", 0.1}});
    // Created with the fixture object, which gtest builds before it calls SetUp, so it is ready to
    // be installed there.
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();

private:
    // Keeps the fake in place as the default transport until TearDown resets it.
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(DentFilterPlaceTest, DescriptionIsCachedOnlyWhenFound) {
    fake->respond("GET", "/reverse", 500);
    std::vector<std::optional<std::string>> names;
    auto record = [&](std::optional<std::string> name) { names.push_back(name); };
    area->geoDescriptionWithCompletionHandler(record);
    // The server's answer arrives asynchronously, so pending work has to run before the handler's
    // result can be checked.
    runUntilIdle();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_FALSE(names[0]);
    // A failed lookup must not be remembered, otherwise the second attempt below would never reach
    // the server.
    EXPECT_FALSE(area->geoDescription());

    // Replaces the canned failure for the same path, so the next request succeeds.
    fake->respond("GET", "/reverse", 200,
                  R"({"display_name":"Södermalm, Stockholm, Sweden","address":{"city":"Stockholm"}})");
    area->geoDescriptionWithCompletionHandler(record);
    runUntilIdle();
    ASSERT_EQ(names.size(), 2u);
    // Of the three parts of the display name the first two are kept, and the country is left out.
    EXPECT_EQ(names[1], "Södermalm, Stockholm");
    EXPECT_EQ(area->geoDescription(), "Södermalm, Stockholm");
    // The centre of the area, asked with the top-right corner first.
    EXPECT_NE(fake->lastRequest().url.absoluteString().find("lat=59.35&lon=18.05"), std::string::npos);

    // Answered at once from the filter, without a lookup; a copy starts without the name.
    area->geoDescriptionWithCompletionHandler(record);
    // No runUntilIdle comes before this check: the handler must have been called before the method
    // returned.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], "Södermalm, Stockholm");
    // Two requests in all, the failed one and the successful one; the third call added none.
    EXPECT_EQ(fake->requestCount(), 2u);
    EXPECT_FALSE(area->copy()->geoDescription());

    // The title takes one place name from the address; the lookup's own cache answers it.
    std::optional<std::string> title;
    // `title` is read right after this call without running pending work, which holds because the
    // cached lookup answers synchronously.
    area->geoTitleWithCompletionHandler([&](std::optional<std::string> t) { title = t; });
    EXPECT_EQ(title, "Stockholm");
    EXPECT_EQ(area->geoTitle(), "Stockholm");
    EXPECT_EQ(fake->requestCount(), 2u);
}

TEST_F(DentFilterPlaceTest, FailedTitleLeavesNoTitle) {
    // Fails at the transport level, so there is no HTTP status, unlike the 500 in the test above.
    fake->fail("GET", "/reverse", -1009);
    // The expectation inside the handler proves nothing if the handler is never called, so the
    // calls are counted as well.
    int calls = 0;
    area->geoTitleWithCompletionHandler([&](std::optional<std::string> t) {
        ++calls;
        EXPECT_FALSE(t);
    });
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(area->geoTitle());
}

}  // namespace
}  // namespace murvel
