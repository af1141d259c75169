/*
 * Turns position fixes into stays, keeps them in a JSON file and uploads each as a GPX document.
 * registerLocations extends the last stay or appends a new one, then saves; availabilityBody
 * copies the oldest stays and queues their upload; sendUpdate takes an uploaded stay off the list
 * and saves again. These paths share the list, so once the constructor has loaded it, it is used
 * under lock_. The lock is not held while a stay is being sent, so new fixes can be recorded
 * meanwhile.
 */
#include "Providers/LocationProvider.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Vello/ErrorReporter.h"
#include "base/AppPaths.h"
#include "base/Bundle.h"
#include "base/Crypto.h"
#include "base/DateFormatter.h"
#include "base/Files.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"

namespace murvel {

namespace {

constexpr const char* kPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><gpx "
    "xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "creator=\"${creator}\" version=\"${version}\"     "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"     "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">";
constexpr const char* kWaypoint =
    "    <wpt lat=\"${latitude}\" lon=\"${longitude}\">        <time>${timestamp}</time>    </wpt>";
// The end waypoint has placeholder names of its own, so that filling in the first fix leaves it
// untouched: "${latitude}" does not occur inside "${endlatitude}".
constexpr const char* kEndWaypoint =
    "    <wpt lat=\"${endlatitude}\" lon=\"${endlongitude}\">        <time>${endtimestamp}</time>    </wpt>";

// The search goes on behind the inserted value, so a value that contains its own placeholder
// cannot make the loop endless.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// The pattern writes the Z as a literal, so the formatter has to work in UTC for the text to be
// true.
const base::DateFormatter& gpxTimeFormatter() {
    static const base::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss'Z'", base::Locale::posix(),
                                               base::TimeZone::utc());
    return formatter;
}

base::Dictionary fixDictionary(const device::LocationFix& fix) {
    return base::Dictionary{{"latitude", fix.latitude},
                            {"longitude", fix.longitude},
                            {"accuracy", fix.horizontalAccuracy},
                            {"timestamp", fix.timestamp}};
}

// Gives nothing unless all four entries are numbers, so a damaged entry cannot become a fix with
// made-up coordinates.
std::optional<device::LocationFix> fixFrom(const base::Value& value) {
    const auto* d = value.getDictionary();
    if (!d) return std::nullopt;
    for (const char* key : {"latitude", "longitude", "accuracy", "timestamp"})
        if (!d->get(key).isNumber()) return std::nullopt;
    return device::LocationFix{d->get("latitude").doubleValue(), d->get("longitude").doubleValue(),
                               d->get("accuracy").doubleValue(), d->get("timestamp").doubleValue()};
}

}  // namespace

// The id depends on the first fix alone, so it stays the same while later fixes move the end of
// the stay.
RecordedLocation::RecordedLocation(device::LocationFix location)
    : location_(location),
      locationId_(
          base::format("%0.9f-%0.9f-%0f", location.latitude, location.longitude, location.timestamp)) {}

// Measures from first fix to first fix and ignores the end, so a slow drift does not stretch a
// stay without limit. If fixes lie 60 m and then 120 m from the first, the second one starts a new
// stay although it is only 60 m from the one before. Exactly 100 m still counts as the same stay.
bool RecordedLocation::hasChangedSignificantlyFromLocation(const RecordedLocation* other) const {
    if (!other) return true;
    return device::distanceBetween(location_.latitude, location_.longitude, other->location_.latitude,
                                   other->location_.longitude) > LocationProvider::StayRadius;
}

base::Data RecordedLocation::gpxRepresentation() const {
    const auto& bundle = base::Bundle::main();
    std::string creator = bundle.infoString("CFBundleName");
    std::string version = bundle.infoString("MurvelVersion");
    if (creator.empty() || version.empty()) {
        std::runtime_error missing("The bundle name or version for the GPX document is missing");
        ErrorReporter::reportErrorInFunction(
            __func__, __FILE__, __LINE__, &missing, std::nullopt,
            base::format("Cannot write the GPX document of RecordedLocation (creator %@, version %@, %0.9f, "
                         "%0.9f, %0.0f)",
                         creator, version, location_.latitude, location_.longitude, location_.timestamp));
        // Neither stayRecord nor sendUpdate catches this, so it leaves sendUpdate before anything
        // is sent or removed.
        throw missing;
    }
    std::string text = std::string(kPrologue) + kWaypoint + (endLocation_ ? kEndWaypoint : "") + "</gpx>";
    replaceAll(text, "${creator}", creator);
    replaceAll(text, "${version}", version);
    replaceAll(text, "${latitude}", base::format("%0.9f", location_.latitude));
    replaceAll(text, "${longitude}", base::format("%0.9f", location_.longitude));
    replaceAll(text, "${timestamp}", gpxTimeFormatter().string(base::Date(location_.timestamp)));
    if (endLocation_) {
        replaceAll(text, "${endlatitude}", base::format("%0.9f", endLocation_->latitude));
        replaceAll(text, "${endlongitude}", base::format("%0.9f", endLocation_->longitude));
        replaceAll(text, "${endtimestamp}", gpxTimeFormatter().string(base::Date(endLocation_->timestamp)));
    }
    return base::Data::fromString(text);
}

base::Dictionary RecordedLocation::dictionary() const {
    base::Dictionary d{{"location", fixDictionary(location_)}};
    if (endLocation_) d.set("endLocation", fixDictionary(*endLocation_));
    return d;
}

// Without a readable first fix there is no stay. An unreadable end fix only costs the end: the
// stay is kept as one seen once. The id is not read from the file but made again from the first
// fix.
std::optional<RecordedLocation> RecordedLocation::fromDictionary(const base::Dictionary& dictionary) {
    auto start = fixFrom(dictionary.get("location"));
    if (!start) return std::nullopt;
    RecordedLocation stay(*start);
    if (dictionary.contains("endLocation")) stay.endLocation_ = fixFrom(dictionary.get("endLocation"));
    return stay;
}

std::shared_ptr<LocationProvider> LocationProvider::make(std::optional<std::filesystem::path> storage) {
    auto provider = std::make_shared<LocationProvider>(
        storage ? *storage : base::AppPaths::appData() / "recorded-locations.json");
    provider->start();
    return provider;
}

// A missing file, text that does not parse or a root that is not an array leaves the list empty,
// and single unreadable entries are skipped. The order of the file is kept, since the last entry
// is the stay that new fixes may extend.
LocationProvider::LocationProvider(std::filesystem::path storage) : storage_(std::move(storage)) {
    queuesOwnLoop_ = true;
    if (auto bytes = base::Files::readFile(storage_))
        if (auto json = base::Json::parse(*bytes); json && json->getArray())
            for (const auto& entry : *json->getArray())
                if (const auto* d = entry.getDictionary())
                    if (auto stay = RecordedLocation::fromDictionary(*d))
                        recordedLocations_.push_back(std::move(*stay));
}

bool LocationProvider::isActive() const {
    return base::UserDefaults::standard().boolForKey(switchKey());
}

bool LocationProvider::canUpload() const {
    return environment().canReachVello();
}

std::vector<RecordedLocation> LocationProvider::recordedLocations() const {
    std::lock_guard guard(lock_);
    return recordedLocations_;
}

// Writes the whole list anew each time. The caller must hold lock_, because the list is read here
// without taking it.
void LocationProvider::save() const {
    base::Array list;
    for (const auto& stay : recordedLocations_) list.push_back(stay.dictionary());
    if (auto text = base::Json::write(base::Value(list))) {
        base::Files::createDirectories(storage_.parent_path());
        base::Files::writeFileAtomically(storage_, *text, 0600);
    }
}

void LocationProvider::registerLocations(const std::vector<device::LocationFix>& fixes) {
    std::lock_guard guard(lock_);
    bool changed = false;
    // The newest stay is always kept, so its latest fix tells which fixes were seen already: a fix that is
    // not newer was delivered before (again after a restart) and would record and upload a stay twice. The
    // fixes of one delivery are taken in time order, so none of them is taken for a repeat of a later one.
    double newest = -std::numeric_limits<double>::infinity();
    if (!recordedLocations_.empty()) {
        const auto& last = recordedLocations_.back();
        newest = std::max(last.timestamp(), last.endLocation() ? last.endLocation()->timestamp : newest);
    }
    std::vector<device::LocationFix> inOrder(fixes);
    std::stable_sort(
        inOrder.begin(), inOrder.end(),
        [](const device::LocationFix& a, const device::LocationFix& b) { return a.timestamp < b.timestamp; });
    for (const auto& fix : inOrder) {
        // Poor fixes are dropped before newest moves on, so they cannot shut out a good fix with
        // the same timestamp.
        if (fix.horizontalAccuracy < 0 || fix.horizontalAccuracy > MaximumAccuracy) continue;
        if (!(fix.timestamp > newest)) continue;
        newest = fix.timestamp;
        RecordedLocation stay(fix);
        const RecordedLocation* last = recordedLocations_.empty() ? nullptr : &recordedLocations_.back();
        // With no stay yet, last is null and counts as a change, so the other branch can rely on
        // back(). There each nearby fix replaces the end fix, so a stay holds two fixes at most.
        if (stay.hasChangedSignificantlyFromLocation(last))
            recordedLocations_.push_back(std::move(stay));
        else
            recordedLocations_.back().setEndLocation(fix);
        changed = true;
    }
    if (changed) save();
}

// Returns no question, because the upload is queued right here. The copy takes stays from the
// front: of 600, the first 500 go now, and those uploaded leave the list and make room for the
// rest on a later call.
std::optional<base::Data> LocationProvider::availabilityBody() {
    std::vector<Item> copy;
    {
        std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < recordedLocations_.size() && i < MaximumStaysPerRun; ++i)
            copy.emplace_back(recordedLocations_[i]);
    }
    auto weak = base::weakSelf(this);
    if (auto queue = providerQueue()) {
        // The queued work holds the provider weakly: if the provider is gone by then, the copy is
        // dropped unsent.
        queue->async([weak, copy = std::move(copy)] {
            if (auto self = weak.lock()) self->sendUpdates(copy);
        });
    }
    return std::nullopt;
}

base::Dictionary LocationProvider::stayRecord(const RecordedLocation& stay) const {
    base::Array deets;
    deets.push_back(deet("id", stay.locationId()));
    deets.push_back(deet("location", base::Dictionary{{"latitude", stay.location().latitude},
                                                      {"longitude", stay.location().longitude}}));
    deets.push_back(deet("date", base::format("%0.0f", stay.timestamp())));
    // Only a stay with an end has a duration: a first fix at 1000 and a latest at 4600 give
    // "3600".
    if (stay.endLocation())
        deets.push_back(
            deet("duration", base::format("%0.0f", stay.endLocation()->timestamp - stay.timestamp())));
    auto gpx = stay.gpxRepresentation();
    return record(base::Crypto::base64Encode(gpx.view()), "application/gpx+xml", deets, stay.locationId());
}

std::optional<base::Date> LocationProvider::sendUpdate(const Item& item) {
    const auto& stay = std::any_cast<const RecordedLocation&>(item);
    int result = sendDent(base::Value(stayRecord(stay)), nullptr, -1);
    if (result == SessionLost) return base::Date::distantPast();
    if (result == Uploaded) {
        std::lock_guard guard(lock_);
        // The bound leaves out the last stay and, written as i + 1, also holds for an empty list,
        // where size() - 1 would wrap around. The stay is looked up by id because positions may
        // have shifted since the copy was made.
        for (std::size_t i = 0; i + 1 < recordedLocations_.size(); ++i)
            if (recordedLocations_[i].locationId() == stay.locationId()) {
                recordedLocations_.erase(recordedLocations_.begin() + static_cast<long>(i));
                save();
                break;
            }
    }
    return std::nullopt;
}

}  // namespace murvel
