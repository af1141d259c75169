// The desktop map search without a geocoding server: completions from the built-in regions and then the
// offline gazetteer, and a search for a city answered from the gazetteer.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/DesktopPlaceSearch.h"
#include "views/MapData.h"

namespace device {
namespace {

TEST(DesktopPlaceSearch, CompletionsPutBuiltInRegionsFirstThenLargerCities) {
    const auto& gazetteer = views::MapData::shared();
    auto sto = DesktopPlaceSearch::completionsFor("sto", gazetteer);
    ASSERT_FALSE(sto.empty());
    EXPECT_EQ(sto[0], (LocalSearchCompletion{"Stockholm", "Sweden"}));
    // The built-in Stockholm is not repeated from the gazetteer.
    EXPECT_EQ(std::count_if(sto.begin(), sto.end(), [](auto& c) { return c.title == "Stockholm"; }), 1);
    auto ky = DesktopPlaceSearch::completionsFor("Ky", gazetteer);
    ASSERT_GE(ky.size(), 2u);
    EXPECT_LE(ky.size(), DesktopPlaceSearch::maximumCompletions);
    EXPECT_EQ(ky[0].title, "Kyiv");  // the largest first
    EXPECT_TRUE(DesktopPlaceSearch::completionsFor("", gazetteer).empty());
    EXPECT_TRUE(DesktopPlaceSearch::completionsFor("Qqqzz", gazetteer).empty());
}

TEST(DesktopPlaceSearch, AGazetteerCityIsFoundOffline) {
    const auto& gazetteer = views::MapData::shared();
    auto kyoto = DesktopPlaceSearch::gazetteerItem({"Kyoto", "JP"}, gazetteer);
    ASSERT_TRUE(kyoto);
    ASSERT_TRUE(kyoto->placemark.location);
    EXPECT_NEAR(kyoto->placemark.location->latitude, 35.02, 0.1);
    EXPECT_NEAR(kyoto->placemark.location->longitude, 135.75, 0.1);
    EXPECT_FALSE(DesktopPlaceSearch::gazetteerItem({"Kyoto", "SE"}, gazetteer));
    EXPECT_FALSE(DesktopPlaceSearch::gazetteerItem({"Nowhere at all", ""}, gazetteer));

    std::vector<MapItem> found;
    bool answered = false;
    DesktopPlaceSearch().search({"Kyoto", "JP"},
                                [&](std::vector<MapItem> items, std::optional<base::Error> error) {
                                    answered = true;
                                    EXPECT_FALSE(error);
                                    found = std::move(items);
                                });
    ASSERT_TRUE(answered);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::string(*found[0].placemark.addressDictionary.getString("Country")), "JP");
}

}  // namespace
}  // namespace device
