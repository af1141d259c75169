// Location updates: fixes with a horizontal accuracy, delivered in batches to the delegate on the main queue,
// with the person's authorization.
//
// GpxLocationManager replays the track points of a GPX file (trkpt, rtept or wpt with a time) on the clock:
// the first fix when updates start, each next one after the gap between their times divided by the replay
// speed. A point's accuracy is its hdop in metres, else 10 m. A set track means "authorized always"; no track
// means "not determined".
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/Authorization.h"

namespace device {

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 10;  // metres; negative: invalid
    double timestamp = 0;            // seconds since 1970
};

// The distance in metres between two points on the earth (great circle, mean radius).
double distanceBetween(double lat1, double lon1, double lat2, double lon2);

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(const std::vector<LocationFix>& fixes) = 0;
    virtual void didChangeAuthorizationStatus(AuthorizationStatus status) = 0;
};

class LocationManager {
public:
    virtual ~LocationManager() = default;
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAlwaysAuthorization() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    virtual bool isUpdating() const = 0;

    double desiredAccuracy = 0;
    bool allowsBackgroundLocationUpdates = false;
    bool pausesLocationUpdatesAutomatically = true;

protected:
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

private:
    std::weak_ptr<LocationManagerDelegate> delegate_;
};

class GpxLocationManager : public LocationManager, public std::enable_shared_from_this<GpxLocationManager> {
public:
    // `speed`: track seconds per clock second; 0 delivers the whole track as one update, within
    // startUpdatingLocation.
    static std::shared_ptr<GpxLocationManager> make(std::filesystem::path track, double speed = 60);

    AuthorizationStatus authorizationStatus() const override;
    void requestAlwaysAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;
    bool isUpdating() const override;

    // The points of a GPX text (waypoints, route points and track points), in time order (points of one time
    // in document order); points without a time are dropped. Nothing when the text is not GPX.
    static std::optional<std::vector<LocationFix>> parseTrack(const std::string& text);
    const std::vector<LocationFix>& fixes() const { return fixes_; }

    GpxLocationManager(std::filesystem::path track, double speed);

private:
    void deliverFrom(std::size_t index, std::uint64_t generation);

    std::filesystem::path track_;
    double speed_;
    std::vector<LocationFix> fixes_;
    mutable std::mutex lock_;
    bool updating_ = false;
    std::uint64_t generation_ = 0;  // a new start or a stop ends the replay before it
};

}  // namespace device
