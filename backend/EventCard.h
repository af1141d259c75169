// The readable form of a calendar event (jCal): what the application shows of an event, one item a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

class EventCard {
public:
    // "Tue 14 May 2019, 09:30–10:30" (UTC, as the archive keeps its times); the end's day too when it ends on
    // another day.
    static std::string when(std::int64_t start, std::int64_t end);
    // The event's time, its place ("location") and its notes ("description"), each on a line of its own when
    // present. Nothing when the bytes are not a jCal calendar with an event that has a start.
    static std::optional<std::string> text(std::string_view jcal);
};

}  // namespace backend
