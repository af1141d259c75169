// The map search on a desktop. Completions come from a built-in table of regions (major cities) whose name
// begins with the typed text, then from the offline gazetteer of the world's cities (GeoNames, see
// views::MapData), the larger first. A search for a built-in region or a gazetteer city answers it at once;
// any other search asks the geocoding server of the settings ("geocodingURL", whose "/reverse" path becomes
// "/search"; "geocodingKey" goes along as "key" when set) for "<title>, <subtitle>" and answers its places.
// Without a geocoding server, or when it fails, the search answers an error.
#pragma once

#include <optional>

#include "device/PlaceSearch.h"
#include "net/URL.h"

namespace views {
class MapData;
}

namespace device {

class DesktopPlaceSearch : public PlaceSearch::Backend {
public:
    struct Region {
        const char* name;
        const char* country;
        double latitude;
        double longitude;
    };
    static const std::vector<Region>& builtInRegions();
    static bool beginsWithIgnoringCase(std::string_view text, std::string_view prefix);
    // The search address of the geocoding server for `query`; nothing without a server in the settings.
    static std::optional<net::URL> searchURL(const std::string& query);
    // The places of a geocoding server's JSON answer (an array of objects with "lat", "lon",
    // "display_name" and an optional "address"); nothing when the answer is not such an array.
    static std::optional<std::vector<MapItem>> itemsFromAnswer(std::string_view json);

    static constexpr std::size_t maximumCompletions = 10;
    // The completions for a typed text: built-in regions, then the gazetteer's cities.
    static std::vector<LocalSearchCompletion> completionsFor(const std::string& fragment,
                                                             const views::MapData& gazetteer);
    // The gazetteer's city of a completion (title, and the country code when the subtitle is set).
    static std::optional<MapItem> gazetteerItem(const LocalSearchCompletion& completion,
                                                const views::MapData& gazetteer);

    void completions(const std::string& fragment, PlaceSearch::CompletionsHandler handler) override;
    void search(const LocalSearchCompletion& completion, PlaceSearch::SearchHandler handler) override;
};

}  // namespace device
