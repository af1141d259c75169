// The provider of the places where the device stayed: fixes that lie within 100 m of a stay's first fix
// extend the stay, others start a new one; every recorded stay is uploaded as a GPX 1.1 document with one
// waypoint (a stay seen once) or two (its first and its latest fix), at most 500 per run, without asking the
// backend first. The newest stay is never removed, so that later fixes can still extend it.
//
// Stays are merged in fix order on the provider queue, and the stays not yet uploaded are kept in the
// application's data folder ("recorded-locations.json", 0600) so that they survive a restart. A fix no newer
// than the latest one recorded (a track delivered again after a restart) is not recorded again.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Providers/Provider.h"
#include "device/LocationManager.h"

namespace murvel {

class RecordedLocation {
public:
    explicit RecordedLocation(device::LocationFix location);

    const device::LocationFix& location() const { return location_; }
    const std::string& locationId() const { return locationId_; }
    const std::optional<device::LocationFix>& endLocation() const { return endLocation_; }
    void setEndLocation(std::optional<device::LocationFix> end) { endLocation_ = std::move(end); }
    double timestamp() const { return location_.timestamp; }

    // YES for nothing, else whether the first fixes lie more than 100 m apart.
    bool hasChangedSignificantlyFromLocation(const RecordedLocation* other) const;
    // The GPX document's bytes. Throws when a bundle value it needs is missing.
    base::Data gpxRepresentation() const;

    base::Dictionary dictionary() const;
    static std::optional<RecordedLocation> fromDictionary(const base::Dictionary& dictionary);

private:
    RecordedLocation() = default;
    device::LocationFix location_;
    std::string locationId_;
    std::optional<device::LocationFix> endLocation_;
};

class LocationProvider : public Provider {
public:
    static constexpr std::size_t MaximumStaysPerRun = 500;
    static constexpr double MaximumAccuracy = 100;  // metres
    static constexpr double StayRadius = 100;       // metres

    // `storage` defaults to "recorded-locations.json" in the application's data folder.
    static std::shared_ptr<LocationProvider> make(
        std::optional<std::filesystem::path> storage = std::nullopt);

    std::string className() const override { return "LocationProvider"; }
    bool isActive() const override;
    void registerLocations(const std::vector<device::LocationFix>& fixes) override;
    std::optional<base::Data> availabilityBody() override;
    std::optional<std::vector<Item>> updatesForList(const base::Array&, int,
                                                    const std::shared_ptr<base::DispatchQueue>&) override {
        return std::nullopt;
    }
    std::optional<base::Date> sendUpdate(const Item& item) override;
    bool canUpload() const override;
    std::string providerTypeUuid() const override { return "88d2a4a4-49db-5896-90f3-2a4478b6c85f"; }
    std::string providerTypeIdentifier() const override { return ""; }
    std::string switchKey() const override { return "ActivateLocationProvider"; }

    std::vector<RecordedLocation> recordedLocations() const;
    base::Dictionary stayRecord(const RecordedLocation& stay) const;

    explicit LocationProvider(std::filesystem::path storage);

private:
    void save() const;  // under the lock

    std::filesystem::path storage_;
    std::vector<RecordedLocation> recordedLocations_;
};

}  // namespace murvel
