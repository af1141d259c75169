// The person's present position as the map knows it: nothing until the map has a fix, then kept up to date
// as the device moves. Observable under "location". Main thread only.
#pragma once

#include <optional>

#include "base/KeyValueObservable.h"
#include "device/Placemark.h"

namespace device {

class UserLocation : public base::KeyValueObservable {
public:
    const std::optional<Location>& location() const { return location_; }
    void setLocation(std::optional<Location> location) {
        location_ = location;
        didChange("location");
    }

private:
    std::optional<Location> location_;
};

}  // namespace device
