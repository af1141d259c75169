/*
 * Checks the three kinds of place token by asking each for a position and comparing the collected
 * answers. A token made from a placemark answers at once, one for the present position reads a
 * shared UserLocation when asked, and a searched one goes through device::PlaceSearch and answers
 * from the main queue. The fixture installs a scripted search backend; the two desktop tests
 * remove it to reach the built-in regions and the geocoding server, which is played by a fake
 * transport. Tests with delayed answers must run the queue before they compare.
 */
#include "model/LocationToken.h"

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "device/DesktopPlaceSearch.h"
#include "device/ScriptedPlaceSearch.h"
#include "model/CurrentLocationToken.h"
#include "model/DentFilter.h"
#include "model/SearchedLocationToken.h"
#include "support/FakeTransport.h"
#include "support/ManualClockFixture.h"

namespace murvel {
namespace {

using device::Location;
using LocationAnswers = std::vector<std::optional<Location>>;

// Makes a search hit with just a name and a position; the other placemark fields stay at their
// defaults.
device::MapItem item(const char* name, double latitude, double longitude) {
    device::MapItem item;
    item.name = name;
    item.placemark.location = Location{latitude, longitude};
    return item;
}

// Each test starts with its own scripted search and an empty answer list. The backend and the
// settings are process-wide, so they are put back afterwards and one test's choices do not reach
// the next.
class LocationTokenTest : public support::ManualClockFixture {
protected:
    void SetUp() override { device::PlaceSearch::setBackend(search); }
    void TearDown() override {
        device::PlaceSearch::setBackend(nullptr);
        // Drops the geocoding values that some tests put in through setForTesting.
        base::Settings::reload();
    }
    // Asks the token and collects the answers.
    LocationAnswers ask(const LocationToken& token, int times = 1) {
        for (int i = 0; i < times; ++i)
            token.requestLocationWithCompletion([this](std::optional<Location> l) { answers.push_back(l); });
        return answers;
    }

    std::shared_ptr<device::ScriptedPlaceSearch> search = std::make_shared<device::ScriptedPlaceSearch>();
    LocationAnswers answers;
};

TEST_F(LocationTokenTest, APlacemarkBecomesOneLineWithoutTheCountry) {
    device::Placemark placemark;
    placemark.location = Location{59.86, 17.64};
    placemark.addressDictionary = base::Dictionary{{"Street", "c/o Berg\nDragarbrunnsgatan 1"},
                                                   {"City", "Uppsala"},
                                                   {"ZIP", "753 20"},
                                                   {"Country", "Sweden"}};
    LocationToken token(placemark);
    // The line break inside the street becomes a comma, the postal code follows the city after a
    // space, and Sweden is left out.
    EXPECT_EQ(token.displayValue(), "c/o Berg, Dragarbrunnsgatan 1, Uppsala 753 20");
    EXPECT_EQ(token.deetType(), "location");
    EXPECT_FALSE(token.hasValue());
    EXPECT_EQ(token.instanceIconName(false), "positiontagg_icon");
    // Answered at once, before returning.
    EXPECT_EQ(ask(token), (LocationAnswers{Location{59.86, 17.64}}));

    // Equal by display text, whatever the position; a place token never enters a filter's tokens.
    device::Placemark elsewhere = placemark;
    elsewhere.location = Location{1, 2};
    EXPECT_TRUE(token.isEqual(LocationToken(elsewhere)));
    // The hash must agree with equality, so it cannot depend on the position that differs here.
    EXPECT_EQ(token.hash(), LocationToken(elsewhere).hash());
    auto filter = DentFilter::withDeetSearchTokens({std::make_shared<LocationToken>(placemark)}, false);
    EXPECT_EQ(filter->filter()->get("tokens"), base::Value(base::Array{}));
}

TEST_F(LocationTokenTest, ThePresentPositionFollowsTheMap) {
    // The test keeps hold of the same object as the token, so a position set later is seen at the
    // next request.
    auto userLocation = std::make_shared<device::UserLocation>();
    CurrentLocationToken token(userLocation);
    EXPECT_EQ(token.displayValue(), "Your Present Location");
    EXPECT_FALSE(token.hasLocation());
    EXPECT_EQ(ask(token), LocationAnswers{std::nullopt});
    userLocation->setLocation(Location{59.33, 18.07});
    EXPECT_TRUE(token.hasLocation());
    // The first entry is still the empty answer from before the position was set; the second
    // request added the other.
    EXPECT_EQ(ask(token), (LocationAnswers{std::nullopt, Location{59.33, 18.07}}));
}

TEST_F(LocationTokenTest, ASearchedPlaceRunsANewSearchForEveryRequest) {
    search->setItems("Uppsala", {item("Uppsala", 59.86, 17.64), item("Uppsala Airport", 59.9, 17.6)});
    SearchedLocationToken token({"Uppsala", "Sweden"});
    EXPECT_EQ(token.displayValue(), "Uppsala");
    EXPECT_TRUE(ask(token, 2).empty());  // answered later, on the main queue
    runUntilIdle();
    // The first of the two scripted hits is the one used, for both requests.
    EXPECT_EQ(answers, (LocationAnswers{Location{59.86, 17.64}, Location{59.86, 17.64}}));
    // Two requests led to two searches, so the token does not keep an earlier result.
    EXPECT_EQ(search->searchedTitles(), (std::vector<std::string>{"Uppsala", "Uppsala"}));

    // No place found, or a failed search: no position.
    answers.clear();
    search->setError("Atlantis", base::Error::url(base::Error::Unknown));
    SearchedLocationToken failing({"Atlantis", ""});
    // This title has no scripted items, which stands for a search that succeeds without a hit.
    SearchedLocationToken empty({"Nowhere", ""});
    ask(failing);
    ask(empty);
    runUntilIdle();
    EXPECT_EQ(answers, (LocationAnswers{std::nullopt, std::nullopt}));
}

TEST_F(LocationTokenTest, OnADesktopTheBuiltInRegionsAnswer) {
    // Without a backend of its own, PlaceSearch falls back to the desktop search.
    device::PlaceSearch::setBackend(nullptr);
    std::vector<device::LocalSearchCompletion> completions;
    // The typed text matches the start of "Stockholm" whatever the case of its letters.
    device::PlaceSearch::completions("sTo", [&](auto found) { completions = std::move(found); });
    runUntilIdle();
    // The built-in region first, then the gazetteer's cities.
    ASSERT_GE(completions.size(), 1u);
    EXPECT_EQ(completions[0], (device::LocalSearchCompletion{"Stockholm", "Sweden"}));

    SearchedLocationToken token(completions[0]);
    ask(token);
    runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_NEAR(answers[0]->latitude, 59.33, 0.01);

    // Anything else needs the geocoding server; without one the search fails.
    base::Settings::setForTesting(base::Dictionary{{"geocodingURL", ""}});
    SearchedLocationToken unknown({"Smalltown", "Nowhere"});
    ask(unknown);
    runUntilIdle();
    // Looks at the last answer because the list still begins with the position of Stockholm.
    EXPECT_EQ(answers.back(), std::nullopt);
}

TEST_F(LocationTokenTest, OnADesktopTheGeocodingServerAnswersOtherPlaces) {
    device::PlaceSearch::setBackend(nullptr);
    base::Settings::setForTesting(
        base::Dictionary{{"geocodingURL", "https://geo.example/v1/reverse"}, {"geocodingKey", "k&1"}});
    auto fake = std::make_shared<support::FakeTransport>();
    auto installed = fake->installAsDefault();
    // The configured address ends in "reverse" but the search is expected at "search" beside it.
    // The coordinates arrive as text, and the second entry has a latitude that is not a number.
    fake->respond("GET", "/v1/search", 200,
                  R"([{"lat": "57.70", "lon": "11.97", "display_name": "Gothenburg, Sweden",
                       "address": {"road": "Avenyn", "house_number": "1", "city": "Gothenburg", "country": "Sweden"}},
                      {"lat": "x", "lon": "1"}])");
    SearchedLocationToken token({"Långgatan", "Gothenburg"});
    ask(token);
    // The request has to reach the fake before the queue is drained, otherwise there could be no
    // answer to deliver yet.
    ASSERT_TRUE(fake->waitForRequests(1));
    runUntilIdle();
    EXPECT_EQ(answers, LocationAnswers{(Location{57.70, 11.97})});
    auto query = fake->lastRequest().url.queryItems();
    // The title and subtitle of the completion are joined with a comma into one query text.
    EXPECT_NE(std::find(query.begin(), query.end(), net::QueryItem{"q", "Långgatan, Gothenburg"}),
              query.end());
    // The key contains an ampersand; getting it back whole shows that it was escaped in the
    // address and did not split the query.
    EXPECT_NE(std::find(query.begin(), query.end(), net::QueryItem{"key", "k&1"}), query.end());

    // Reads the recorded answer body once more, directly, to look at fields that the token does
    // not pass on.
    auto items =
        device::DesktopPlaceSearch::itemsFromAnswer(fake->journal()[0].result->response->body.view());
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);  // the entry without a position is skipped
    EXPECT_EQ(items->front().placemark.postalAddress(false), "Avenyn 1\nGothenburg");
    // An object in place of a list gives no result at all, which differs from a list without
    // usable entries.
    EXPECT_FALSE(device::DesktopPlaceSearch::itemsFromAnswer(R"({"error": "no"})"));
}

}  // namespace
}  // namespace murvel
