/*
 * Reads a GPX text into fixes sorted by time and replays them to the delegate. The constructor
 * fills fixes_ once; startUpdatingLocation then takes a new generation number and enters
 * deliverFrom, which sends one fix and schedules itself for the next. updating_ and generation_
 * are shared under lock_, and each scheduled step carries the generation it was started with, so
 * steps left over from an ended replay do nothing. Queued blocks hold the manager weakly, so a
 * pending step does not keep it alive.
 */
#include "device/LocationManager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/SharedSelf.h"
#include "base/XmlParser.h"
#include "device/StoreHelpers.h"

namespace device {

// The haversine formula, which keeps its precision for points close together. One degree of
// latitude along a meridian gives 6371009 * pi / 180, about 111195 m.
double distanceBetween(double lat1, double lon1, double lat2, double lon2) {
    constexpr double radius = 6371009.0;
    constexpr double rad = M_PI / 180;
    double dLat = (lat2 - lat1) * rad, dLon = (lon2 - lon1) * rad;
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * radius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

namespace {

// Keeps one open point at a time: a start tag resets it, its child elements fill it in, and its
// end tag stores or drops it.
class GpxReader : public base::XmlParserDelegate {
public:
    void didStartElement(base::XmlParser&, const std::string& name, const std::string&, const std::string&,
                         const base::XmlAttributes& list) override {
        std::map<std::string, std::string> attributes(list.begin(), list.end());
        text_.clear();
        // depth_ is 0 only at the root element, so a "gpx" nested deeper does not count.
        if (depth_++ == 0) sawGpx_ = name == "gpx";
        if (name == "trkpt" || name == "rtept" || name == "wpt") {
            // A fresh fix brings back the default accuracy, so no point inherits the hdop of the
            // one before.
            point_ = LocationFix{};
            auto lat = attributes.find("lat"), lon = attributes.find("lon");
            // A point with missing or out-of-range coordinates stays open until its end tag and is
            // dropped there.
            valid_ = lat != attributes.end() && lon != attributes.end() &&
                     number(lat->second, point_.latitude) && number(lon->second, point_.longitude) &&
                     std::abs(point_.latitude) <= 90 && std::abs(point_.longitude) <= 180;
            inPoint_ = true;
            hasTime_ = false;
        }
    }
    // Appends, so an element's text is whole even when it comes in several calls.
    void foundCharacters(base::XmlParser&, const std::string& text) override { text_ += text; }
    void didEndElement(base::XmlParser&, const std::string& name, const std::string&,
                       const std::string&) override {
        --depth_;
        // A "time" outside a point, such as the one in a file's metadata, is ignored here.
        if (!inPoint_) return;
        if (name == "time") {
            if (auto t = store::parseIsoDateTime(text_)) {
                point_.timestamp = *t;
                hasTime_ = true;
            }
        } else if (name == "hdop") {
            double h;
            // A negative accuracy would mark the fix as invalid, so such an hdop is ignored and
            // the default stays.
            if (number(text_, h) && h >= 0) point_.horizontalAccuracy = h;
        } else if (name == "trkpt" || name == "rtept" || name == "wpt") {
            if (valid_ && hasTime_) fixes.push_back(point_);
            inPoint_ = false;
        }
        text_.clear();
    }
    // Takes the number at the start of the text: "12.5 m" gives 12.5. Empty text, "abc", "nan" and
    // values too large for a double fail.
    static bool number(const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return end && end != text.c_str() && std::isfinite(out);
    }

    std::vector<LocationFix> fixes;
    bool sawGpx_ = false;

private:
    int depth_ = 0;
    LocationFix point_;
    bool inPoint_ = false, valid_ = false, hasTime_ = false;
    std::string text_;
};

}  // namespace

std::optional<std::vector<LocationFix>> GpxLocationManager::parseTrack(const std::string& text) {
    GpxReader reader;
    base::XmlParser parser(text);
    parser.setDelegate(&reader);
    parser.setShouldProcessNamespaces(true);
    // Text that breaks off gives nothing, even if points were already read; a well-formed GPX
    // without points gives an empty list.
    if (!parser.parse() || !reader.sawGpx_) return std::nullopt;
    // A file lists its waypoints, then its routes, then its tracks: the points are replayed as they were
    // passed, so a point of a route comes before the track points of a later time.
    std::stable_sort(reader.fixes.begin(), reader.fixes.end(),
                     [](const LocationFix& a, const LocationFix& b) { return a.timestamp < b.timestamp; });
    // The move is written out because a member of a local object is not moved from by itself on
    // return.
    return std::move(reader.fixes);
}

// A track that cannot be read or parsed leaves fixes_ empty, while the authorization still follows
// from the path alone.
GpxLocationManager::GpxLocationManager(std::filesystem::path track, double speed)
    : track_(std::move(track)), speed_(speed) {
    if (!track_.empty())
        if (auto bytes = base::Files::readFile(track_))
            if (auto fixes = parseTrack(bytes->toString())) fixes_ = std::move(*fixes);
}

std::shared_ptr<GpxLocationManager> GpxLocationManager::make(std::filesystem::path track, double speed) {
    return std::make_shared<GpxLocationManager>(std::move(track), speed);
}

AuthorizationStatus GpxLocationManager::authorizationStatus() const {
    return track_.empty() ? AuthorizationStatus::NotDetermined : AuthorizationStatus::Authorized;
}

void GpxLocationManager::requestAlwaysAuthorization() {
    // Without a track there is nothing to allow: the request is answered as refused, not left open.
    auto status = track_.empty() ? AuthorizationStatus::Denied : authorizationStatus();
    auto weak = base::weakSelf(this);
    // The delegate is looked up when the block runs, so one set just after the request still gets
    // the answer.
    base::DispatchQueue::main()->async([weak, status] {
        auto self = weak.lock();
        if (auto d = self ? self->delegate() : nullptr) d->didChangeAuthorizationStatus(status);
    });
}

void GpxLocationManager::startUpdatingLocation() {
    std::uint64_t generation;
    {
        std::lock_guard guard(lock_);
        // A second start during a replay changes nothing; it does not go back to the first fix.
        if (updating_ || authorizationStatus() != AuthorizationStatus::Authorized) return;
        updating_ = true;
        generation = ++generation_;
    }
    // lock_ is released by now: deliverFrom takes it again, and a std::mutex must not be locked
    // twice by one thread.
    if (speed_ <= 0) return deliverFrom(0, generation);  // the whole track at once, before start returns
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, generation] {
        if (auto self = weak.lock()) self->deliverFrom(0, generation);
    });
}

void GpxLocationManager::stopUpdatingLocation() {
    std::lock_guard guard(lock_);
    updating_ = false;
    ++generation_;
}

// Stays true after the last fix, until stopUpdatingLocation is called.
bool GpxLocationManager::isUpdating() const {
    std::lock_guard guard(lock_);
    return updating_;
}

void GpxLocationManager::deliverFrom(std::size_t index, std::uint64_t generation) {
    {
        // Held for the check only, so the delegate may call stopUpdatingLocation from within
        // didUpdateLocations.
        std::lock_guard guard(lock_);
        if (generation != generation_ || index >= fixes_.size()) return;
    }
    std::vector<LocationFix> batch;
    std::size_t next = index;
    if (speed_ <= 0) {
        batch = fixes_;
        next = fixes_.size();
    } else {
        batch.push_back(fixes_[next++]);
    }
    if (auto d = delegate()) d->didUpdateLocations(batch);
    if (next >= fixes_.size()) return;
    // speed_ is above 0 here, as the other case has sent everything and returned. Fixes 30 s apart
    // at speed 60 come 0.5 s apart.
    double gap = std::max(0.0, fixes_[next].timestamp - fixes_[next - 1].timestamp) / speed_;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(gap, [weak, next, generation] {
        if (auto self = weak.lock()) self->deliverFrom(next, generation);
    });
}

}  // namespace device
