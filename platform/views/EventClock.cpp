#include "views/EventClock.h"

#include <algorithm>

namespace views {

namespace {
// A device clock that leaps (a server restarted, a clock set) is learned anew rather than trusted.
constexpr double leapSeconds = 60;
}  // namespace

double EventClock::mediaTime(std::uint32_t deviceMilliseconds, double now) {
    if (lastDevice_) {
        // Unsigned difference: the milliseconds wrap around.
        auto step = static_cast<std::int32_t>(deviceMilliseconds - *lastDevice_);
        deviceSeconds_ += step / 1000.0;
    } else {
        deviceSeconds_ = deviceMilliseconds / 1000.0;
    }
    lastDevice_ = deviceMilliseconds;
    double lag = now - deviceSeconds_;
    if (!offset_ || lag < *offset_ || lag - *offset_ > leapSeconds) offset_ = lag;
    double stamp = std::min(deviceSeconds_ + *offset_, now);
    if (stamped_) stamp = std::max(stamp, lastStamp_);
    lastStamp_ = stamp;
    stamped_ = true;
    return stamp;
}

double EventClock::mediaTime(double now) {
    double stamp = stamped_ ? std::max(now, lastStamp_) : now;
    lastStamp_ = stamp;
    stamped_ = true;
    return stamp;
}

void EventClock::reset() {
    *this = EventClock();
}

}  // namespace views
