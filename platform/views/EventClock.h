// Puts the times of a device's input events onto the media clock. A window host handles the events that
// waited for it in one go, often tens of milliseconds after they happened; stamping them with the time they
// are handled would squeeze a drag's last moves into one instant (and fling it far). Each event carries the
// time its device saw it (milliseconds on a clock of the device's own, such as the X server's): the offset
// between that clock and the media clock is learned from the events themselves (the smallest lag seen, as
// no event is handled before it happened), and every stamp lies between the previous stamp and now.
#pragma once

#include <cstdint>
#include <optional>

namespace views {

class EventClock {
public:
    // The media time at which an event stamped `deviceMilliseconds` happened, as handled at media time `now`.
    double mediaTime(std::uint32_t deviceMilliseconds, double now);
    // For an event without a device time: now (but never before an earlier stamp).
    double mediaTime(double now);
    // Forgets what it learned (another device clock, or the media clock was replaced).
    void reset();

private:
    std::optional<std::uint32_t> lastDevice_;
    double deviceSeconds_ = 0;  // the device clock, unwrapped (its milliseconds wrap after 49 days)
    std::optional<double> offset_;
    double lastStamp_ = 0;
    bool stamped_ = false;
};

}  // namespace views
