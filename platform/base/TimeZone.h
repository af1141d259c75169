// A time zone by its IANA name ("UTC", "Europe/Stockholm") or a fixed offset ("GMT+01:00"), backed by ICU.
//
// Offsets are asked for thousands of times in a row (a feed grouping its records by day), so each thread
// remembers the last stretch of time between two of a zone's transitions and answers from it while the
// instants asked for stay inside: a zone's offset changes only at its transitions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"

namespace base {

class TimeZone {
public:
    TimeZone() : TimeZone(current()) {}

    static TimeZone utc();
    // The device's time zone (TZ, /etc/localtime), unless replaced with setCurrent() (tests, settings).
    static TimeZone current();
    static void setCurrent(std::optional<TimeZone> zone);  // nullopt returns to the device's zone
    // Nothing for a name that ICU does not know.
    static std::optional<TimeZone> named(std::string_view name);
    // A zone at a fixed offset from GMT, in seconds (whole minutes are kept).
    static TimeZone forSecondsFromGMT(int seconds);

    const std::string& name() const { return name_; }
    int secondsFromGMT(Date date) const;
    bool isDaylightSavingTime(Date date) const;
    bool operator==(const TimeZone&) const = default;

    struct Rules;

private:
    explicit TimeZone(std::string name);
    std::string name_;
    const Rules* rules_;  // the ICU zone of this name, one per name for the process
};

}  // namespace base
