/*
 * Answers typed place names from local tables where it can and from a geocoding server where it
 * cannot. completions only filters the built-in regions and the gazetteer; search tries the same
 * two in the same order, and only then builds an address with searchURL, fetches it and turns the
 * answer into items with itemsFromAnswer. A local match reaches the handler before search returns,
 * a server answer through the session's callback.
 */
#include "device/DesktopPlaceSearch.h"

#include <algorithm>
#include <cctype>

#include "base/Json.h"
#include "base/Settings.h"
#include "net/HttpSession.h"
#include "views/MapData.h"

namespace device {

namespace {

MapItem itemForRegion(const DesktopPlaceSearch::Region& region) {
    MapItem item;
    item.name = region.name;
    item.placemark.name = region.name;
    item.placemark.location = Location{region.latitude, region.longitude};
    item.placemark.addressDictionary = base::Dictionary{{"City", region.name}, {"Country", region.country}};
    return item;
}

// Accepts a coordinate as a JSON number or as text. Text must be a number to its last character:
// for "59.3x" stod stops after 4 of 5 characters and the result is nothing. Text without a number
// makes stod throw, which also ends as nothing.
std::optional<double> degrees(const base::Value& value) {
    if (value.isNumber()) return value.doubleValue();
    if (const auto* text = value.getString()) {
        try {
            std::size_t used = 0;
            double number = std::stod(*text, &used);
            if (used == text->size()) return number;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<DesktopPlaceSearch::Region>& DesktopPlaceSearch::builtInRegions() {
    static const std::vector<Region> regions = {
        {"Amsterdam", "Netherlands", 52.3676, 4.9041},
        {"Berlin", "Germany", 52.5200, 13.4050},
        {"Copenhagen", "Denmark", 55.6761, 12.5683},
        {"Gothenburg", "Sweden", 57.7089, 11.9746},
        {"Helsinki", "Finland", 60.1699, 24.9384},
        {"London", "United Kingdom", 51.5072, -0.1276},
        {"Los Angeles", "United States", 34.0522, -118.2437},
        {"Madrid", "Spain", 40.4168, -3.7038},
        {"Malmö", "Sweden", 55.6050, 13.0038},
        {"New York", "United States", 40.7128, -74.0060},
        {"Oslo", "Norway", 59.9139, 10.7522},
        {"Paris", "France", 48.8566, 2.3522},
        {"Rome", "Italy", 41.9028, 12.4964},
        {"San Francisco", "United States", 37.7749, -122.4194},
        {"Stockholm", "Sweden", 59.3293, 18.0686},
        {"Sydney", "Australia", -33.8688, 151.2093},
        {"Tokyo", "Japan", 35.6762, 139.6503},
        {"Uppsala", "Sweden", 59.8586, 17.6389},
    };
    return regions;
}

// Compares byte by byte. The casts matter because tolower is undefined for most negative values,
// which the bytes of a letter such as ö can be where char is signed. An empty prefix matches
// everything, which is why completionsFor turns an empty fragment away first.
bool DesktopPlaceSearch::beginsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Turns the configured address into the search one. A path of "/geo/reverse/?x=1" loses its query,
// then its closing slash, then "/reverse", and ends as "/geo/search". The order matters, as the
// suffix test looks only at the very end of the text. A setting that does not parse or is not http
// or https gives nothing, which search reports as an error.
std::optional<net::URL> DesktopPlaceSearch::searchURL(const std::string& query) {
    auto base = net::URL::parse(base::Settings::shared().string("geocodingURL"));
    if (!base || (base->scheme() != "https" && base->scheme() != "http")) return std::nullopt;
    std::string text = base->absoluteString();
    if (auto q = text.find_first_of("?#"); q != std::string::npos) text.erase(q);
    while (!text.empty() && text.back() == '/') text.pop_back();
    static constexpr std::string_view reverse = "/reverse";
    if (text.size() >= reverse.size() &&
        text.compare(text.size() - reverse.size(), reverse.size(), reverse) == 0)
        text.erase(text.size() - reverse.size());
    auto url = net::URL::parse(text + "/search");
    if (!url) return std::nullopt;
    std::vector<net::QueryItem> items = {
        {"format", "json"}, {"limit", "5"}, {"addressdetails", "1"}, {"q", query}};
    if (auto key = base::Settings::shared().string("geocodingKey"); !key.empty())
        items.push_back({"key", key});
    return url->settingQueryItems(items);
}

// Separates a bad answer from an empty one: text that is no JSON array gives nothing, while an
// array that is empty or has all its entries skipped gives an empty list.
std::optional<std::vector<MapItem>> DesktopPlaceSearch::itemsFromAnswer(std::string_view json) {
    auto root = base::Json::parse(json);
    if (!root || !root->isArray()) return std::nullopt;
    std::vector<MapItem> items;
    for (const auto& entry : root->array()) {
        const auto* place = entry.getDictionary();
        if (!place) continue;
        auto latitude = degrees(place->get("lat"));
        auto longitude = degrees(place->get("lon"));
        // An entry out of range is dropped by itself and the rest are kept; the limits themselves,
        // such as latitude 90, are allowed.
        if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 ||
            *longitude > 180)
            continue;
        MapItem item;
        if (const auto* name = place->getString("display_name")) item.name = *name;
        item.placemark.name = item.name;
        item.placemark.location = Location{*latitude, *longitude};
        base::Dictionary address;
        if (auto parts = place->getDictionary("address")) {
            // The first key that holds text wins, so a place with both "town" and "village" is
            // filed under its town.
            auto first = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
                for (const char* key : keys)
                    if (const auto* text = parts->getString(key)) return *text;
                return std::nullopt;
            };
            auto road = first({"road", "pedestrian", "footway"});
            auto number = first({"house_number"});
            // A house number counts only together with a road: "Main Street" and "5" give "Main
            // Street 5", while a number alone gives no Street.
            if (road) address.set("Street", number ? *road + " " + *number : *road);
            if (auto city = first({"city", "town", "village", "municipality"})) address.set("City", *city);
            if (auto state = first({"state"})) address.set("State", *state);
            if (auto zip = first({"postcode"})) address.set("ZIP", *zip);
            if (auto country = first({"country"})) address.set("Country", *country);
        }
        item.placemark.addressDictionary = std::move(address);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LocalSearchCompletion> DesktopPlaceSearch::completionsFor(const std::string& fragment,
                                                                      const views::MapData& gazetteer) {
    std::vector<LocalSearchCompletion> matching;
    if (fragment.empty()) return matching;
    for (const auto& region : builtInRegions())
        if (beginsWithIgnoringCase(region.name, fragment)) matching.push_back({region.name, region.country});
    // Then the gazetteer's cities, the larger first, up to ten completions in all.
    for (const auto& city : gazetteer.cities()) {
        // Only this loop needs the limit, as no typed text matches more than three built-in
        // regions ("s": San Francisco, Stockholm, Sydney).
        if (matching.size() >= maximumCompletions) break;
        if (!beginsWithIgnoringCase(city.name, fragment)) continue;
        // Compares with everything gathered so far, gazetteer cities included, so each title
        // appears once and a later namesake is left out.
        bool builtIn = std::any_of(matching.begin(), matching.end(),
                                   [&](const LocalSearchCompletion& c) { return c.title == city.name; });
        if (!builtIn) matching.push_back({city.name, city.country});
    }
    return matching;
}

std::optional<MapItem> DesktopPlaceSearch::gazetteerItem(const LocalSearchCompletion& completion,
                                                         const views::MapData& gazetteer) {
    for (const auto& city : gazetteer.cities()) {
        // An empty subtitle accepts the first city of that name; otherwise the country must equal
        // the one completionsFor put there.
        if (city.name != completion.title ||
            (!completion.subtitle.empty() && completion.subtitle != city.country))
            continue;
        MapItem item;
        item.name = city.name;
        item.placemark.name = city.name;
        item.placemark.location = Location{city.coordinate.latitude, city.coordinate.longitude};
        item.placemark.addressDictionary = base::Dictionary{{"City", city.name}, {"Country", city.country}};
        return item;
    }
    return std::nullopt;
}

void DesktopPlaceSearch::completions(const std::string& fragment, PlaceSearch::CompletionsHandler handler) {
    handler(completionsFor(fragment, views::MapData::shared()));
}

void DesktopPlaceSearch::search(const LocalSearchCompletion& completion, PlaceSearch::SearchHandler handler) {
    for (const auto& region : builtInRegions()) {
        // The title alone decides, so a built-in region wins over a gazetteer city of the same
        // name, as it does in completionsFor.
        if (completion.title == region.name) {
            handler({itemForRegion(region)}, std::nullopt);
            return;
        }
    }
    if (auto item = gazetteerItem(completion, views::MapData::shared())) {
        handler({std::move(*item)}, std::nullopt);
        return;
    }
    std::string query =
        completion.subtitle.empty() ? completion.title : completion.title + ", " + completion.subtitle;
    auto url = searchURL(query);
    if (!url) {
        handler({}, base::Error::url(base::Error::Unknown, "No geocoding server is configured"));
        return;
    }
    static const auto session = net::HttpSession::make("device.PlaceSearch");
    // The handler is captured by copy, so it stays usable if the answer arrives after search has
    // returned.
    session->get(*url, {}, [handler](net::Result result) {
        // The response is tested before its status is read. A reported error is passed on as it
        // is; a missing response or any status but 200 becomes BadServerResponse.
        if (result.error || !result.response || result.response->status != 200) {
            handler({}, result.error ? *result.error : base::Error::url(base::Error::BadServerResponse));
            return;
        }
        auto items = itemsFromAnswer(result.response->body.view());
        if (!items) {
            handler({}, base::Error::url(base::Error::CannotParseResponse,
                                         "The geocoding answer is not a place list"));
            return;
        }
        handler(std::move(*items), std::nullopt);
    });
}

}  // namespace device
