// Names a rectangular map region: a rectangle that covers one of eleven built-in large regions (EMEA, the
// continents, a few sub-regions) by that region's English or Swedish name, any other by reverse geocoding its
// centre on a server that speaks the Nominatim "reverse" form. Answers stay in a process-wide cache keyed by
// the two corners, in the order given.
//
// The endpoint ("geocodingURL", an https URL ending in "/reverse") and its key ("geocodingKey") are settings
// of the build. Without an endpoint, or when the server gives no answer, the bundled gazetteer names the
// rectangle (the nearest populated place to its centre and its country); only without the gazetteer too
// does a lookup fail (answer nothing).
//
// Where the application tells what lies inside a rectangle (its records' places, setContentSource), that
// decides first: the rectangle is named by the populated places nearest its records, not by what happens to
// lie at its centre or which large regions its edges take in (contentResult). Only a rectangle with nothing
// known inside is named as above.
//
// Answers from the cache come at once on the caller's thread; others come on the thread of the request that
// brought them. A lookup keeps itself alive while its request runs, and every completion is called exactly
// once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "model/Coordinate.h"
#include "views/MapData.h"

namespace murvel {

class ReverseGeolocationLookup : public std::enable_shared_from_this<ReverseGeolocationLookup> {
    struct Private {};

public:
    using NameCompletion = std::function<void(std::optional<std::string>)>;
    using DetailCompletion = std::function<void(std::optional<base::Dictionary>)>;

    // A lookup for the rectangle between two opposite corners; an answer cached for the same two corners
    // is taken at once.
    static std::shared_ptr<ReverseGeolocationLookup> withRegion(Coordinate pt1, Coordinate pt2);
    ReverseGeolocationLookup(Private, Coordinate pt1, Coordinate pt2);

    Coordinate pt1() const { return pt1_; }
    Coordinate pt2() const { return pt2_; }
    bool hasCompleted() const;
    std::optional<base::Dictionary> detailedResult() const;  // the server's answer object
    // The first `count` comma-separated parts of "display_name"; nothing without an answer.
    std::optional<std::string> resultWithComponents(int count) const;
    std::optional<std::string> result() const { return resultWithComponents(2); }
    // One place name from the answer's "address" ("..." when there is none).
    std::string selectedLocationName() const;

    void detailedLookupWithCompletionHandler(DetailCompletion completion);
    void lookupRegionWithComponentCount(int count, NameCompletion completion);
    void lookupWithCompletionHandler(NameCompletion completion) {
        lookupRegionWithComponentCount(2, std::move(completion));
    }

    // Kilometres between two points (haversine on a sphere of radius 6372.8 km).
    static double distanceFromPt1(Coordinate pt1, Coordinate pt2);
    static int zoomForDistance(double kilometres);
    static std::optional<std::string> formatResult(const std::optional<std::string>& displayName, int count);
    static std::string pickTopicLocationName(const std::optional<base::Dictionary>& address);
    // The box of a built-in region, in degrees.
    struct Bounds {
        double centerLat, centerLong, deltaLat, deltaLong;
    };
    struct SpecialRegion {
        Bounds innerBounds;
        std::string en, sv;
    };
    // The eleven built-in regions, in the order they are tried.
    static const std::vector<SpecialRegion>& specialRegions();
    // Whether the rectangle from pt1 (south-west) to pt2 (north-east) covers the whole box.
    static bool checkIfBoundsEnclosed(const Bounds& bounds, Coordinate pt1, Coordinate pt2);
    // The first built-in region the rectangle covers, or nothing.
    static const SpecialRegion* lookupSpecialRegionsWithin(Coordinate pt1, Coordinate pt2);
    // The built-in result of a covered region in `language` ("en" or "sv"), or nothing.
    static std::optional<base::Dictionary> specialRegionResult(Coordinate pt1, Coordinate pt2,
                                                               const std::string& language);
    static std::string buildCacheKey(Coordinate pt1, Coordinate pt2);
    static std::optional<base::Dictionary> findInCache(Coordinate pt1, Coordinate pt2);
    // The request URL for the rectangle, or nothing when no endpoint is set.
    static std::optional<std::string> requestURL(Coordinate pt1, Coordinate pt2);
    // The rectangle named from a gazetteer, in the server's answer form: the city nearest its centre, then
    // the city's country in `language` ("City, Country"; the country alone for a rectangle over 1000 km
    // across). Nothing when the gazetteer holds no city.
    static std::optional<base::Dictionary> gazetteerResult(Coordinate pt1, Coordinate pt2,
                                                           const std::vector<views::MapData::City>& gazetteer,
                                                           const std::string& language);
    // What lies inside a rectangle: a place of its records and how many records are there.
    struct Inside {
        Coordinate at;
        double count = 0;
    };
    using InsideCompletion = std::function<void(std::vector<Inside>)>;
    // Tells what lies inside the rectangle from `southWest` to `northEast`, once, on any thread (empty when
    // nothing is known).
    using ContentSource = std::function<void(Coordinate southWest, Coordinate northEast, InsideCompletion)>;
    // Installed at start; none (the default): rectangles are named without regard to their content.
    static void setContentSource(ContentSource source);
    // The rectangle named by what lies inside it, in the server's answer form. Each place inside goes to the
    // populated place a person would name it by (placeOf). All in one country: the place holding most records
    // and its country ("City, Country"), or the country alone when the rectangle is over 1000 km across and
    // no one place holds nine in ten of the records. Several countries: the smallest built-in region that
    // holds them all, else the regions and countries that hold them, those with the most records first
    // ("EMEA, America and Japan"). Nothing when nothing inside is near a known place.
    static std::optional<base::Dictionary> contentResult(Coordinate pt1, Coordinate pt2,
                                                         const std::vector<Inside>& inside,
                                                         const std::vector<views::MapData::City>& gazetteer,
                                                         const std::string& language);
    // The place a point is named by: of the places within 10 km of the nearest one, the most populous (a
    // city's centre rather than the district a photo was taken in). None with an empty gazetteer.
    static const views::MapData::City* placeOf(Coordinate point,
                                               const std::vector<views::MapData::City>& gazetteer);
    // The cities lookups name places from (default: the bundled gazetteer); nothing restores the default.
    static void setGazetteerForTesting(std::optional<std::vector<views::MapData::City>> cities);
    static void clearCacheForTesting();
    // Where the "language" preference comes from (default: the shared preferences); nullptr restores it.
    static void setLanguageSourceForTesting(std::function<std::string()> source);

private:
    void setSearchResult(std::optional<base::Dictionary> result);
    // Names the rectangle without regard to its content: a built-in region, the server, the gazetteer.
    void lookupWithoutContent(DetailCompletion completion);

    const Coordinate pt1_, pt2_;
    mutable std::mutex mutex_;
    std::optional<base::Dictionary> searchResult_;
};

}  // namespace murvel
