/*
 * Turns the rectangle between two corners into a dictionary with "display_name" and "address",
 * from which the getters then cut a short name. A lookup passes its completion down a chain: its
 * own answer, the shared cache, the content source, then lookupWithoutContent with the built-in
 * regions, the server and the gazetteer. The stage that finds a name stores it in the lookup
 * before it calls the completion. State shared by all lookups sits in function-local statics, each
 * with a mutex of its own, while mutex_ guards the answer of one lookup. No two of these locks are
 * held together, and completions run with none held.
 */
#include "model/ReverseGeolocationLookup.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/Format.h"
#include "base/Json.h"
#include "base/Locale.h"
#include "base/Settings.h"
#include "model/PreferencesManager.h"
#include "net/HttpSession.h"
#include "net/URL.h"
#include "views/MapData.h"

namespace murvel {

namespace {

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by buildCacheKey and read or changed only under cacheMutex. Entries stay until
// clearCacheForTesting, so the map grows with the number of different rectangles named.
std::map<std::string, base::Dictionary>& cache() {
    static std::map<std::string, base::Dictionary> entries;
    return entries;
}

std::mutex& languageMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty function means the shared preferences are read instead.
std::function<std::string()>& languageSource() {
    static std::function<std::string()> source;
    return source;
}

// Two letters of the "language" preference ("sv_SE" -> "sv"); "en" when it is not longer than two.
std::string language() {
    std::function<std::string()> source;
    {
        // The source is taken out under the lock and called after it is released. The mutex is not
        // recursive, so a source that called setLanguageSourceForTesting would otherwise deadlock.
        std::lock_guard lock(languageMutex());
        source = languageSource();
    }
    auto preference = source ? source() : PreferencesManager::manager().stringForKey("language", "");
    return preference.size() > 2 ? preference.substr(0, 2) : "en";
}

std::mutex& gazetteerMutex() {
    static std::mutex mutex;
    return mutex;
}

// No value means the bundled cities. A vector that is present but empty is different: it stands
// for a gazetteer without cities, from which nothing can be named.
std::optional<std::vector<views::MapData::City>>& testingGazetteer() {
    static std::optional<std::vector<views::MapData::City>> cities;
    return cities;
}

// (A test sets its cities before any lookup runs and keeps them until the last has ended.)
const std::vector<views::MapData::City>& gazetteer() {
    {
        std::lock_guard lock(gazetteerMutex());
        if (testingGazetteer()) return *testingGazetteer();
    }
    return views::MapData::shared().cities();
}

std::mutex& contentSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

ReverseGeolocationLookup::ContentSource& contentSource() {
    static ReverseGeolocationLookup::ContentSource source;
    return source;
}

// Kilometres between two points near each other, on the plane around them: good enough to compare the
// distances from one point, and much cheaper than the haversine over a whole gazetteer.
double nearDistance(Coordinate a, Coordinate b) {
    constexpr double kmPerDegree = 111.195, toRadians = M_PI / 180;
    // Folds the difference into -180 to 180, so that points on either side of the 180° meridian
    // count as near: from 179.5 to -179.5 the difference is -359, which becomes 1.
    double dLongitude = std::remainder(b.longitude - a.longitude, 360.0);
    // A degree of longitude shrinks with the cosine of the latitude. At 60° it counts half, so one
    // degree is about 55.6 km there against 111.2 km at the equator.
    double x = dLongitude * std::cos((a.latitude + b.latitude) / 2 * toRadians), y = b.latitude - a.latitude;
    return kmPerDegree * std::sqrt(x * x + y * y);
}

// The city nearest a point and its distance in kilometres (none in an empty gazetteer).
std::pair<const views::MapData::City*, double> nearestCity(
    Coordinate point, const std::vector<views::MapData::City>& gazetteer) {
    // The result points into the given vector, which must outlive it unchanged. Of cities equally
    // far away the first in the vector wins, because only a strictly smaller distance replaces the
    // best.
    const views::MapData::City* nearest = nullptr;
    double best = 0;
    for (const auto& city : gazetteer) {
        double d = nearDistance(point, {city.coordinate.latitude, city.coordinate.longitude});
        if (!nearest || d < best) {
            nearest = &city;
            best = d;
        }
    }
    return {nearest, best};
}

// Points on the edge count as inside. Plain differences are enough because none of the built-in
// boxes crosses the 180° meridian. For Scandinavia the latitude test accepts 63.3309 ± 7.13385,
// about 56.20 to 70.46.
bool holds(const ReverseGeolocationLookup::Bounds& box, Coordinate point) {
    return std::abs(point.latitude - box.centerLat) <= box.deltaLat / 2 &&
           std::abs(point.longitude - box.centerLong) <= box.deltaLong / 2;
}

// Any language but "sv" gives the English name. A code the locale has no name for stands for
// itself, so contentResult always has a text to group and show.
std::string countryName(const std::string& code, const std::string& language) {
    return base::Locale(language == "sv" ? "sv_SE" : "en_US").displayNameForCountryCode(code).value_or(code);
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names, const std::string& language) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by the word, the earlier ones by a comma: of three names, i = 1
        // gets ", " and i = 2 gets " and ".
        if (i > 0) text += i + 1 == names.size() ? (language == "sv" ? " och " : " and ") : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

// Takes effect for lookups that reach the source step afterwards, since each takes its own copy
// there. An empty function makes them go straight to lookupWithoutContent.
void ReverseGeolocationLookup::setContentSource(ContentSource source) {
    std::lock_guard lock(contentSourceMutex());
    contentSource() = std::move(source);
}

// Works in two passes, because the limit depends on the smallest distance. The limit is measured
// from the point itself: with the nearest city 3 km away, a more populous one at 12 km takes the
// name (12 <= 13), one at 14 km does not. The pointer is into `gazetteer`, and equal populations
// keep the earlier choice.
const views::MapData::City* ReverseGeolocationLookup::placeOf(
    Coordinate point, const std::vector<views::MapData::City>& gazetteer) {
    const auto [nearest, best] = nearestCity(point, gazetteer);
    if (!nearest) return nullptr;
    const views::MapData::City* named = nearest;
    for (const auto& city : gazetteer)
        if (city.population > named->population &&
            nearDistance(point, {city.coordinate.latitude, city.coordinate.longitude}) <= best + 10)
            named = &city;
    return named;
}

std::optional<base::Dictionary> ReverseGeolocationLookup::contentResult(
    Coordinate pt1, Coordinate pt2, const std::vector<Inside>& inside,
    const std::vector<views::MapData::City>& gazetteer, const std::string& language) {
    // Keeps the record's own position beside its place: the region boxes are tested against the
    // position, while the place supplies the city and country names.
    struct Named {
        Coordinate at;
        double count;
        const views::MapData::City* place;
    };
    std::vector<Named> named;
    // Keyed by the address of the city, so two cities with the same name are counted apart. This
    // works because placeOf returns pointers into the one gazetteer vector.
    std::map<const views::MapData::City*, double> byPlace;
    std::map<std::string, double> byCountry;
    double total = 0;
    for (const auto& point : inside) {
        // Written as !(count > 0) so that a NaN count is dropped too. A coordinate that is not
        // finite would make each distance comparison false, and the first city of the gazetteer
        // would get the records.
        if (!(point.count > 0) || !std::isfinite(point.at.latitude) || !std::isfinite(point.at.longitude))
            continue;
        const auto* place = placeOf(point.at, gazetteer);
        if (!place) continue;
        named.push_back({point.at, point.count, place});
        byPlace[place] += point.count;
        byCountry[place->country] += point.count;
        total += point.count;
    }
    // Sends the caller on to lookupWithoutContent. It also ensures that `most` below never
    // dereferences the end of an empty map.
    if (named.empty()) return std::nullopt;
    auto most = [](const auto& weights) {
        return std::max_element(weights.begin(), weights.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; });
    };
    if (byCountry.size() == 1) {
        const auto [place, count] = *most(byPlace);
        const auto country = countryName(place->country, language);
        base::Dictionary address{{"country", country}};
        // With 80 of 100 records in one city and corners 1200 km apart, 80 < 90 and the country
        // stands alone. With 95 records there, or with corners 900 km apart, the city is named.
        if (count < 0.9 * total && distanceFromPt1(pt1, pt2) > 1000)
            return base::Dictionary{{"display_name", country}, {"address", address}};
        address.set("city", place->name);
        return base::Dictionary{{"display_name", place->name + ", " + country}, {"address", address}};
    }
    const bool swedish = language == "sv";
    // The address holds only "region", which is not among the keys pickTopicLocationName prefers.
    // That method finds it through its last loop over the string values.
    auto regionResult = [](const std::string& name) {
        return base::Dictionary{{"display_name", name}, {"address", base::Dictionary{{"region", name}}}};
    };
    // Several countries: the smallest built-in region that holds every place.
    const SpecialRegion* smallest = nullptr;
    for (const auto& region : specialRegions()) {
        const auto& box = region.innerBounds;
        if (!std::all_of(named.begin(), named.end(), [&](const Named& n) { return holds(box, n.at); }))
            continue;
        // Size is compared in square degrees. Records at (59.3, 18.1) and (59.9, 10.7) lie in EMEA
        // (about 7868), Europe (902), Northern Europe (382) and Scandinavia (283), so the name is
        // Scandinavia.
        if (!smallest ||
            box.deltaLat * box.deltaLong < smallest->innerBounds.deltaLat * smallest->innerBounds.deltaLong)
            smallest = &region;
    }
    if (smallest) return regionResult(swedish ? smallest->sv : smallest->en);
    // Else each place by the first built-in region that holds it (the large ones come first), or its
    // country, those with the most records first.
    std::map<std::string, double> byGroup;
    // Groups are keyed by the name to be shown, so records that lead to the same name add up. Take
    // 50 records in Stockholm, 30 in New York and 20 in Tokyo: EMEA gets 50, America 30, and
    // Tokyo, which no box holds, counts as Japan with 20.
    for (const auto& n : named) {
        auto region = std::find_if(specialRegions().begin(), specialRegions().end(),
                                   [&](const SpecialRegion& r) { return holds(r.innerBounds, n.at); });
        byGroup[region != specialRegions().end() ? (swedish ? region->sv : region->en)
                                                 : countryName(n.place->country, language)] += n.count;
    }
    // The map yields the groups sorted by name, and the stable sort keeps that order between equal
    // counts, so the same records give the same text each time.
    std::vector<std::pair<std::string, double>> groups(byGroup.begin(), byGroup.end());
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> names;
    for (const auto& group : groups) names.push_back(group.first);
    return regionResult(listed(names, language));
}

// Replacing the vector invalidates the references gazetteer() has handed out and the city pointers
// taken from them, so no lookup may be running.
void ReverseGeolocationLookup::setGazetteerForTesting(
    std::optional<std::vector<views::MapData::City>> cities) {
    std::lock_guard lock(gazetteerMutex());
    testingGazetteer() = std::move(cities);
}

// The lookups call shared_from_this, which needs an object already owned by a shared_ptr. The
// constructor has to be public for make_shared, and its Private argument points callers to this
// function.
std::shared_ptr<ReverseGeolocationLookup> ReverseGeolocationLookup::withRegion(Coordinate pt1,
                                                                               Coordinate pt2) {
    return std::make_shared<ReverseGeolocationLookup>(Private{}, pt1, pt2);
}

// A lookup may be complete from the start when the cache knows its corners. No lock on mutex_ is
// needed, as no other thread can see the object yet.
ReverseGeolocationLookup::ReverseGeolocationLookup(Private, Coordinate pt1, Coordinate pt2)
    : pt1_(pt1), pt2_(pt2), searchResult_(findInCache(pt1, pt2)) {}

bool ReverseGeolocationLookup::hasCompleted() const {
    std::lock_guard lock(mutex_);
    return searchResult_.has_value();
}

std::optional<base::Dictionary> ReverseGeolocationLookup::detailedResult() const {
    std::lock_guard lock(mutex_);
    return searchResult_;
}

// Is only called with an answer, so a completed lookup does not become incomplete again. A failed
// one leaves the field empty, and asking again starts a new attempt.
void ReverseGeolocationLookup::setSearchResult(std::optional<base::Dictionary> result) {
    std::lock_guard lock(mutex_);
    searchResult_ = std::move(result);
}

// Gives nothing both without an answer and when the answer has no "display_name" string. `answer`
// has to stay in scope because `name` points into it.
std::optional<std::string> ReverseGeolocationLookup::resultWithComponents(int count) const {
    auto answer = detailedResult();
    if (!answer) return std::nullopt;
    const auto* name = answer->getString("display_name");
    return formatResult(name ? std::optional<std::string>(*name) : std::nullopt, count);
}

std::string ReverseGeolocationLookup::selectedLocationName() const {
    auto answer = detailedResult();
    return pickTopicLocationName(answer ? answer->getDictionary("address") : std::nullopt);
}

void ReverseGeolocationLookup::detailedLookupWithCompletionHandler(DetailCompletion completion) {
    if (auto held = detailedResult()) {
        completion(held);
        return;
    }
    // The constructor has already searched the cache, but another lookup for the same corners may
    // have finished since then.
    if (auto cached = findInCache(pt1_, pt2_)) {
        setSearchResult(cached);
        completion(cached);
        return;
    }
    ReverseGeolocationLookup::ContentSource source;
    {
        // Copied out so that the source runs without the lock: it may answer at once on this
        // thread, and it may take long.
        std::lock_guard lock(contentSourceMutex());
        source = contentSource();
    }
    if (!source) {
        lookupWithoutContent(std::move(completion));
        return;
    }
    // The source is promised south-west and north-east, whichever opposite corners the lookup was
    // given: (60, 10) and (55, 20) become (55, 10) and (60, 20). The cache key still uses the
    // corners as given.
    const Coordinate southWest{std::min(pt1_.latitude, pt2_.latitude),
                               std::min(pt1_.longitude, pt2_.longitude)};
    const Coordinate northEast{std::max(pt1_.latitude, pt2_.latitude),
                               std::max(pt1_.longitude, pt2_.longitude)};
    // The callback holds the lookup alive until the source answers. It is mutable so that the
    // completion can be moved on to lookupWithoutContent, after which it returns without touching
    // it again.
    source(
        southWest, northEast,
        [self = shared_from_this(), completion = std::move(completion)](std::vector<Inside> inside) mutable {
            auto named = contentResult(self->pt1_, self->pt2_, inside, gazetteer(), language());
            if (!named) {
                self->lookupWithoutContent(std::move(completion));
                return;
            }
            {
                // From here on the same corners are answered from the cache without asking the
                // source again. The inner scope frees the cache before the completion runs, which
                // may itself start a lookup.
                std::lock_guard lock(cacheMutex());
                cache()[buildCacheKey(self->pt1_, self->pt2_)] = *named;
            }
            self->setSearchResult(named);
            completion(named);
        });
}

void ReverseGeolocationLookup::lookupWithoutContent(DetailCompletion completion) {
    // A covered built-in region is named without a request (and not cached: it is cheap to work out again).
    if (auto special = specialRegionResult(pt1_, pt2_, language())) {
        setSearchResult(special);
        completion(special);
        return;
    }
    // Nothing comes back when no https endpoint is set. Together with a text that does not parse,
    // that leaves `parsed` empty and leads to the gazetteer below.
    auto url = requestURL(pt1_, pt2_);
    auto parsed = url ? net::URL::parse(*url) : std::nullopt;
    auto key = buildCacheKey(pt1_, pt2_);
    if (!parsed) {
        // No server: the bundled gazetteer names the place.
        auto named = gazetteerResult(pt1_, pt2_, gazetteer(), language());
        if (named) {
            std::lock_guard lock(cacheMutex());
            cache()[key] = *named;
        }
        if (named) setSearchResult(named);
        // Called even when `named` is empty, so the caller hears of a failure too.
        completion(named);
        return;
    }
    auto session = net::HttpSession::make("ReverseGeolocationLookup");
    session->get(*parsed, {},
                 [self = shared_from_this(), key, completion = std::move(completion)](net::Result result) {
                     std::optional<base::Dictionary> answer;
                     // Only status 200 with a JSON object as its body counts as an answer. Any
                     // other status, a body that does not parse or a JSON array falls through to
                     // the gazetteer.
                     if (result.ok() && result.status() == 200) {
                         auto json = base::Json::parse(result.response->body.view());
                         if (json && json->isDictionary()) answer = json->dictionary();
                     }
                     // A server that fails leaves the name to the gazetteer (not cached: the server may
                     // answer next time).
                     if (!answer) {
                         answer = gazetteerResult(self->pt1_, self->pt2_, gazetteer(), language());
                         if (answer) self->setSearchResult(answer);
                         completion(answer);
                         return;
                     }
                     if (answer) {
                         std::lock_guard lock(cacheMutex());
                         cache()[key] = *answer;
                     }
                     // Stored before the caller hears of it, so the getters are valid inside the completion.
                     if (answer) self->setSearchResult(answer);
                     completion(answer);
                 });
}

// The inner completion ignores its argument and reads the stored answer through `self`. This
// relies on each path calling setSearchResult before the completion. After a failed lookup the
// caller gets nothing.
void ReverseGeolocationLookup::lookupRegionWithComponentCount(int count, NameCompletion completion) {
    auto self = shared_from_this();
    detailedLookupWithCompletionHandler(
        [self, count, completion = std::move(completion)](std::optional<base::Dictionary>) {
            completion(self->resultWithComponents(count));
        });
}

double ReverseGeolocationLookup::distanceFromPt1(Coordinate pt1, Coordinate pt2) {
    constexpr double radius = 6372.8, toRadians = M_PI / 180;
    const double lat1 = pt1.latitude * toRadians, lat2 = pt2.latitude * toRadians;
    // Both sines are squared below, so the sign of a difference does not matter, and a longitude
    // difference of 359° gives the same distance as one of 1°.
    const double s1 = std::sin((lat2 - lat1) / 2);
    const double s2 = std::sin((pt2.longitude - pt1.longitude) * toRadians / 2);
    return 2 * radius * std::asin(std::sqrt(s1 * s1 + std::cos(lat1) * std::cos(lat2) * s2 * s2));
}

// Each box is centre latitude, centre longitude, height and width. The order is part of the
// result, since the first match wins: the Europe box lies inside the EMEA box, so with Europe
// listed first a rectangle covering all of EMEA would be called Europe. The vector never changes
// after its first use, so pointers into it stay valid.
const std::vector<ReverseGeolocationLookup::SpecialRegion>& ReverseGeolocationLookup::specialRegions() {
    static const std::vector<SpecialRegion> regions = {
        {{29.1683, 25.1045, 99.0414, 79.4454}, "EMEA", "EMEA"},
        {{0.771787, 14.6583, 61.8157, 40.8653}, "Africa", "Afrika"},
        {{47.2418, 89.3181, 74.756, 69.6213}, "Asia", "Asien"},
        {{18.7329, -86.7888, 122.859, 101.927}, "America", "Amerika"},
        {{-18.1152, 130.157, 53.8833, 36.8589}, "Oceania", "Oceanien"},
        {{43.0546, -102.096, 56.8892, 49.3931}, "North America", "Nordamerika"},
        {{-25.6168, -59.086, 61.9635, 44.9505}, "South America", "Sydamerika"},
        {{54.8329, 12.2442, 28.8961, 31.2119}, "Europe", "Europa"},
        {{57.969, 16.693, 18.0204, 21.2113}, "Northern Europe", "Nordeuropa"},
        {{63.3309, 17.2322, 14.2677, 19.8199}, "Scandinavia", "Skandinavien"},
        {{26.3313, 43.671, 25.854, 18.2381}, "Middle East", "Mellanöstern"},
    };
    return regions;
}

// The corners are not sorted here, so pt1 must be the south-western one. To cover Scandinavia, pt1
// must be at most (56.197, 7.322) and pt2 at least (70.465, 27.142).
bool ReverseGeolocationLookup::checkIfBoundsEnclosed(const Bounds& bounds, Coordinate pt1, Coordinate pt2) {
    return pt1.latitude <= bounds.centerLat - bounds.deltaLat / 2 &&
           pt1.longitude <= bounds.centerLong - bounds.deltaLong / 2 &&
           pt2.latitude >= bounds.centerLat + bounds.deltaLat / 2 &&
           pt2.longitude >= bounds.centerLong + bounds.deltaLong / 2;
}

const ReverseGeolocationLookup::SpecialRegion* ReverseGeolocationLookup::lookupSpecialRegionsWithin(
    Coordinate pt1, Coordinate pt2) {
    for (const auto& region : specialRegions())
        if (checkIfBoundsEnclosed(region.innerBounds, pt1, pt2)) return &region;
    return nullptr;
}

std::optional<base::Dictionary> ReverseGeolocationLookup::specialRegionResult(Coordinate pt1, Coordinate pt2,
                                                                              const std::string& language) {
    const auto* region = lookupSpecialRegionsWithin(pt1, pt2);
    // Names exist in these two languages only. For any other the caller goes on to the server or
    // the gazetteer.
    if (!region || (language != "en" && language != "sv")) return std::nullopt;
    std::string name = language == "sv" ? region->sv : region->en;
    // A rectangle that also covers a region lying wholly apart from the first (the world map: EMEA and an
    // American region) is not that first region alone: it is named by both.
    auto apart = [](const Bounds& a, const Bounds& b) {
        // Two boxes are apart when, on either axis, their centres are at least half the sum of
        // their sizes from each other. EMEA and America: 111.89 * 2 = 223.8 against 79.4 + 101.9 =
        // 181.4 degrees of longitude, so they are apart.
        return std::abs(a.centerLat - b.centerLat) * 2 >= a.deltaLat + b.deltaLat ||
               std::abs(a.centerLong - b.centerLong) * 2 >= a.deltaLong + b.deltaLong;
    };
    // At most one more region is added, the first in list order. For the world map the first match
    // is EMEA; Africa and Asia overlap it (for Asia 128.4 < 149.1), so America is next and the
    // name is "EMEA and America".
    for (const auto& other : specialRegions()) {
        if (!checkIfBoundsEnclosed(other.innerBounds, pt1, pt2) ||
            !apart(region->innerBounds, other.innerBounds))
            continue;
        name += (language == "sv" ? " och " : " and ") + (language == "sv" ? other.sv : other.en);
        break;
    }
    return base::Dictionary{{"display_name", name}, {"address", base::Dictionary{{"region", name}}}};
}

// The rows run from the largest threshold down and the first one exceeded decides, so their order
// matters. 300 km gives 5, while exactly 50 km is not above 50 and gives 10. The -1 row catches 0
// km, where both corners are the same.
int ReverseGeolocationLookup::zoomForDistance(double kilometres) {
    static const std::pair<double, int> table[] = {{2000, 1}, {1000, 3}, {50, 5},   {5, 10}, {2, 12},
                                                   {1, 13},   {0.5, 13}, {0.1, 13}, {-1, 13}};
    for (const auto& [threshold, zoom] : table)
        if (kilometres > threshold) return zoom;
    return 18;
}

std::optional<std::string> ReverseGeolocationLookup::formatResult(
    const std::optional<std::string>& displayName, int count) {
    if (!displayName) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto comma = displayName->find(',', start);
        parts.push_back(
            displayName->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // A name with no more parts than asked for, or a negative count, returns the whole text. There
    // is at least one part, so a count of 0 gives an empty string.
    if (count < 0 || parts.size() <= static_cast<std::size_t>(count)) return displayName;
    std::string joined;
    // Parts keep the space that followed their comma, so joining with a bare comma restores the
    // original spacing: "Solna, Stockholm, Sverige" with 2 gives "Solna, Stockholm".
    for (int i = 0; i < count; ++i) {
        if (i > 0) joined += ',';
        joined += parts[static_cast<std::size_t>(i)];
    }
    return joined;
}

std::string ReverseGeolocationLookup::pickTopicLocationName(const std::optional<base::Dictionary>& address) {
    if (!address || address->empty()) return "...";
    // The order of the keys is the order of preference: an address with both a town and a county
    // gives the town.
    for (const char* key :
         {"town", "city", "county", "state_district", "city_district", "state", "address29", "country"})
        if (const auto* value = address->getString(key)) return *value;
    for (const auto& [key, value] : *address)
        if (value.isString()) return value.string();
    return "...";
}

std::optional<base::Dictionary> ReverseGeolocationLookup::gazetteerResult(
    Coordinate pt1, Coordinate pt2, const std::vector<views::MapData::City>& gazetteer,
    const std::string& language) {
    const Coordinate centre{(pt1.latitude + pt2.latitude) / 2, (pt1.longitude + pt2.longitude) / 2};
    // Takes the plain nearest city without the population rule of placeOf, since the centre is
    // only a computed point and not where a record lies.
    const views::MapData::City* nearest = nearestCity(centre, gazetteer).first;
    if (!nearest) return std::nullopt;
    auto country =
        base::Locale(language == "sv" ? "sv_SE" : "en_US").displayNameForCountryCode(nearest->country);
    base::Dictionary address;
    // Unlike countryName, an unknown country is left out rather than shown as its code. A
    // rectangle over 1000 km across then still gets the city's name.
    if (country) address.set("country", *country);
    if (distanceFromPt1(pt1, pt2) > 1000 && country)
        return base::Dictionary{{"display_name", *country}, {"address", address}};
    address.set("city", nearest->name);
    return base::Dictionary{{"display_name", country ? nearest->name + ", " + *country : nearest->name},
                            {"address", address}};
}

// Corners are rounded to five decimals, about a metre of latitude, so tiny differences share an
// entry: 59.329321 and 59.329324 both become 59.32932.
std::string ReverseGeolocationLookup::buildCacheKey(Coordinate pt1, Coordinate pt2) {
    return base::format("(%1.5f, %1.5f)-(%1.5f, %1.5f)", pt1.latitude, pt1.longitude, pt2.latitude,
                        pt2.longitude);
}

std::optional<base::Dictionary> ReverseGeolocationLookup::findInCache(Coordinate pt1, Coordinate pt2) {
    std::lock_guard lock(cacheMutex());
    auto found = cache().find(buildCacheKey(pt1, pt2));
    if (found == cache().end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ReverseGeolocationLookup::requestURL(Coordinate pt1, Coordinate pt2) {
    const auto endpoint = base::Settings::shared().string("geocodingURL");
    auto parsed = net::URL::parse(endpoint);
    // The key travels in the query: only to a server reached over TLS.
    if (!parsed || parsed->scheme() != "https") return std::nullopt;
    // Encoded so that characters such as "&" or "=" in the key cannot break up the query.
    const auto key = net::URL::percentEncode(base::Settings::shared().string("geocodingKey"));
    const int zoom = zoomForDistance(distanceFromPt1(pt1, pt2));
    const double latitude = (pt1.latitude + pt2.latitude) / 2,
                 longitude = (pt1.longitude + pt2.longitude) / 2;
    // The endpoint goes in as it stands and "?" follows it, so the setting must not carry a query
    // of its own. %g keeps six significant digits: 59.329323 is sent as 59.3293.
    return base::format("%@?format=json&key=%@&lat=%g&lon=%g&zoom=%d&accept-language=%@", endpoint, key,
                        latitude, longitude, zoom, net::URL::percentEncode(language()));
}

// Cached answers keep the language they were made in, so a test that switches language for the
// same corners also has to call clearCacheForTesting.
void ReverseGeolocationLookup::setLanguageSourceForTesting(std::function<std::string()> source) {
    std::lock_guard lock(languageMutex());
    languageSource() = std::move(source);
}

// Lookups that already hold an answer keep it, as their copy is in searchResult_.
void ReverseGeolocationLookup::clearCacheForTesting() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

}  // namespace murvel
