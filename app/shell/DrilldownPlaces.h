// Where a primary view stood under each filter a drill-down left: the view notes its place when a drill-down
// gives it a new filter, and takes it back when the way back hands it the same filter again, so that it shows
// the same part of its content (zoom, periods, area) rather than that of the drill-down.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/DentFilter.h"

namespace murvel {

template <class Place>
class DrilldownPlaces {
public:
    static std::string key(const DentFilterPtr& filter) {
        return filter ? filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation())
                      : DentFilter::emptyFilterURLRepresentation();
    }
    // The place under `filter`, left for a drill-down.
    void leave(const DentFilterPtr& filter, Place place) {
        if (places_.size() == MostPlaces) places_.erase(places_.begin());
        places_.emplace_back(key(filter), std::move(place));
    }
    // The place left under `filter` by the latest drill-down, when the way back leads there.
    std::optional<Place> takeBack(const DentFilterPtr& filter) {
        if (places_.empty() || places_.back().first != key(filter)) return std::nullopt;
        Place place = std::move(places_.back().second);
        places_.pop_back();
        return place;
    }

private:
    static constexpr std::size_t MostPlaces = 32;
    std::vector<std::pair<std::string, Place>> places_;
};

}  // namespace murvel
