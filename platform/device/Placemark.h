// A place as the map search and the geocoders answer it: a position and a postal address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace device {

// A position: latitude and longitude in degrees.
struct Location {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const Location&, const Location&) = default;
};

struct Placemark {
    std::string name;
    std::optional<Location> location;
    // Postal address parts under the keys "Street", "City", "State", "ZIP", "Country" (texts).
    base::Dictionary addressDictionary;

    // The address as postal lines: the street, then "<city> <state> <ZIP>" (the parts present), then the
    // country when asked for. Empty lines are left out.
    std::vector<std::string> postalAddressLines(bool includeCountry) const;
    // The same lines joined with "\n".
    std::string postalAddress(bool includeCountry) const;
};

// One answer of a map search.
struct MapItem {
    std::string name;
    Placemark placemark;
};

// One completion of the map-search completer for a typed text.
struct LocalSearchCompletion {
    std::string title;
    std::string subtitle;
    friend bool operator==(const LocalSearchCompletion&, const LocalSearchCompletion&) = default;
};

}  // namespace device
