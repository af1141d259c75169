#include "base/TimeZone.h"

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "base/IcuBridge.h"

namespace base {

struct TimeZone::Rules {
    std::unique_ptr<icu::TimeZone> zone;
    const icu::BasicTimeZone* transitions = nullptr;  // the same zone, when it can tell its transitions
};

namespace {

// The zones made so far, by name: a process meets a handful.
const TimeZone::Rules* rulesNamed(const std::string& name) {
    static std::mutex lock;
    static auto* zones = new std::map<std::string, std::unique_ptr<TimeZone::Rules>, std::less<>>;
    std::lock_guard hold(lock);
    auto& rules = (*zones)[name];
    if (!rules) {
        rules = std::make_unique<TimeZone::Rules>();
        rules->zone.reset(icu::TimeZone::createTimeZone(icu_bridge::unicode(name)));
        rules->transitions = dynamic_cast<const icu::BasicTimeZone*>(rules->zone.get());
    }
    return rules.get();
}

std::mutex gZoneMutex;
std::optional<TimeZone> gZoneOverride;

std::string hostZoneName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return "UTC";
    return icu_bridge::utf8(id);
}

bool known(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    return zone.getID(id) != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

}  // namespace

TimeZone::TimeZone(std::string name) : name_(std::move(name)), rules_(rulesNamed(name_)) {}

TimeZone TimeZone::utc() {
    return TimeZone(std::string("UTC"));
}

TimeZone TimeZone::current() {
    std::lock_guard lock(gZoneMutex);
    if (gZoneOverride) return *gZoneOverride;
    static const std::string host =
        hostZoneName();  // read once, as the system's zone is kept for the process
    return TimeZone(host);
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
    std::lock_guard lock(gZoneMutex);
    gZoneOverride = std::move(zone);
}

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_bridge::unicode(name)));
    if (!zone || !known(*zone)) return std::nullopt;
    return TimeZone(std::string(name));
}

TimeZone TimeZone::forSecondsFromGMT(int seconds) {
    const int minutes = std::abs(seconds) / 60;
    if (minutes == 0) return TimeZone(std::string("GMT"));
    char name[32];
    std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return TimeZone(std::string(name));
}

namespace {

// The raw and daylight-saving offsets in milliseconds of a zone from `from` up to `to` (milliseconds since
// 1970): the stretch between two of its transitions that held the last instant asked for on this thread.
struct Stretch {
    const TimeZone::Rules* rules = nullptr;
    UDate from = 0, to = 0;
    int32_t raw = 0, dst = 0;
};
thread_local Stretch tStretch;

// The raw and daylight-saving offsets in milliseconds at `date` (0 and 0 when ICU fails).
std::pair<int32_t, int32_t> offsets(const TimeZone::Rules& rules, Date date) {
    const UDate at = icu_bridge::udate(date);
    Stretch& last = tStretch;
    if (last.rules == &rules && at >= last.from && at < last.to) return {last.raw, last.dst};
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    rules.zone->getOffset(at, false, raw, dst, status);
    if (U_FAILURE(status)) return {0, 0};
    if (rules.transitions && std::isfinite(at)) {
        // A transition takes effect at its instant: the stretch runs from the last one at or before `at` up
        // to the first one after it.
        constexpr UDate forever = std::numeric_limits<UDate>::infinity();
        icu::TimeZoneTransition transition;
        UDate from =
            rules.transitions->getPreviousTransition(at, true, transition) ? transition.getTime() : -forever;
        UDate to =
            rules.transitions->getNextTransition(at, false, transition) ? transition.getTime() : forever;
        last = {&rules, from, to, raw, dst};
    }
    return {raw, dst};
}

}  // namespace

int TimeZone::secondsFromGMT(Date date) const {
    const auto [raw, dst] = offsets(*rules_, date);
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    return offsets(*rules_, date).second != 0;
}

}  // namespace base
