#include "base/TimeZone.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/IcuBridge.h"

namespace base {

namespace {

std::mutex gMutex;
std::optional<TimeZone> gOverride;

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

TimeZone TimeZone::utc() { return TimeZone(std::string("UTC")); }

TimeZone TimeZone::current() {
    std::lock_guard lock(gMutex);
    if (gOverride) return *gOverride;
    static const std::string host = hostZoneName();  // read once, as the system's zone is kept for the process
    return TimeZone(host);
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(zone);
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
    std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return TimeZone(std::string(name));
}

namespace {
// The raw and daylight-saving offsets in milliseconds at `date` (0 and 0 when ICU fails).
std::pair<int32_t, int32_t> offsets(const TimeZone& zone, Date date) {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    icu_bridge::timeZone(zone)->getOffset(icu_bridge::udate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return {0, 0};
    return {raw, dst};
}
}  // namespace

int TimeZone::secondsFromGMT(Date date) const {
    const auto [raw, dst] = offsets(*this, date);
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const { return offsets(*this, date).second != 0; }

}  // namespace base
