// A place as a typed search token (deet type "location"): offered by the map panel's search field when the
// person moves a record to another place. It has no value, so it never enters a filter's token list, and two
// place tokens are equal when their display texts are. It answers its position on request.
#pragma once

#include <functional>
#include <optional>

#include "device/Placemark.h"
#include "model/DeetSearchToken.h"

namespace murvel {

class LocationToken : public DeetSearchToken {
public:
    using LocationHandler = std::function<void(std::optional<device::Location> location)>;

    LocationToken();
    // A place that a geocoder found: its postal address without the country, lines joined by ", ".
    explicit LocationToken(const device::Placemark& placemark);

    virtual std::optional<device::Location> location() const { return location_; }
    void setLocation(std::optional<device::Location> location) { location_ = location; }
    // Calls `handler` with the position (nothing when unknown), at once, before returning.
    virtual void requestLocationWithCompletion(LocationHandler handler) const;

private:
    std::optional<device::Location> location_;
};

}  // namespace murvel
