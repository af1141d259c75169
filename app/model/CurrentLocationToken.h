// The person's present position as a place token. It follows the map's user location: its position changes
// as the device moves, and it has one only once the map knows where the device is.
#pragma once

#include <memory>

#include "device/UserLocation.h"
#include "model/LocationToken.h"

namespace murvel {

class CurrentLocationToken : public LocationToken {
public:
    explicit CurrentLocationToken(std::shared_ptr<device::UserLocation> userLocation);

    // The localized "Your Present Location", looked up at every call.
    std::optional<std::string> displayValue() const override;
    std::optional<device::Location> location() const override;
    bool hasLocation() const { return location().has_value(); }
    const std::shared_ptr<device::UserLocation>& userLocation() const { return userLocation_; }
    void setUserLocation(std::shared_ptr<device::UserLocation> userLocation) {
        userLocation_ = std::move(userLocation);
    }

private:
    std::shared_ptr<device::UserLocation> userLocation_;
};

}  // namespace murvel
