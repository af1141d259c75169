/*
 * Makes a place token from a map search completion, showing its title, and resolves the position
 * by a search on request.
 */
#include "model/SearchedLocationToken.h"

namespace murvel {

SearchedLocationToken::SearchedLocationToken(device::LocalSearchCompletion completion)
    : localSearchCompletion_(std::move(completion)) {
    setDisplayValue(localSearchCompletion_.title);
}

void SearchedLocationToken::requestLocationWithCompletion(LocationHandler handler) const {
    device::PlaceSearch::search(
        localSearchCompletion_,
        [handler = std::move(handler)](std::vector<device::MapItem> items, std::optional<base::Error> error) {
            // An empty handler is allowed; the search has still been run, but its result is
            // dropped.
            if (!handler) return;
            if (error || items.empty())
                handler(std::nullopt);
            else
                handler(items.front().placemark.location);
        });
}

}  // namespace murvel
