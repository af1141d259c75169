// A position on the earth: latitude and longitude in degrees.
#pragma once

namespace murvel {

struct Coordinate {
    double latitude = -180.0;
    double longitude = -180.0;

    // The invalid coordinate that stands for "no position".
    static constexpr Coordinate invalid() { return {-180.0, -180.0}; }
    constexpr bool isValid() const {
        return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0 &&
               !(latitude == -180.0 && longitude == -180.0);
    }
    friend constexpr bool operator==(const Coordinate&, const Coordinate&) = default;
};

}  // namespace murvel
