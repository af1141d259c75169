// Input events handled late keep the times they happened at.
#include <gtest/gtest.h>

#include <cstdint>

#include "views/EventClock.h"

using views::EventClock;

namespace {

TEST(EventClockTest, EventsHandledTogetherKeepTheirOwnSpacing) {
    EventClock clock;
    // A drag's moves 16 ms apart on the server's clock; the first handled at once, the next three together
    // 70 ms later (a slow frame).
    EXPECT_DOUBLE_EQ(clock.mediaTime(5000, 100.0), 100.0);
    EXPECT_NEAR(clock.mediaTime(5016, 100.070), 100.016, 1e-9);
    EXPECT_NEAR(clock.mediaTime(5032, 100.070), 100.032, 1e-9);
    EXPECT_NEAR(clock.mediaTime(5048, 100.070), 100.048, 1e-9);
    // One handled sooner after it happened than any before teaches a smaller lag; stamps never go back.
    double stamp = clock.mediaTime(5060, 100.059);
    EXPECT_NEAR(stamp, 100.059, 1e-9);
    EXPECT_GE(clock.mediaTime(5061, 100.0595), stamp);
}

TEST(EventClockTest, StampsStayBetweenTheLastOneAndNow) {
    struct Case {
        const char* name;
        std::uint32_t first, second;  // device milliseconds
        double now2;
        double expected;
    };
    for (const Case& c : {
             Case{"the device's milliseconds wrap", 0xFFFFFFF0u, 0x00000010u, 10.032, 10.032},
             Case{"a device clock that leaps ahead is learned anew", 1000, 1000 + 3600 * 1000, 10.5, 10.5},
             Case{"a device clock that runs backwards gives no earlier stamp", 5000, 4000, 10.2, 10.0},
         }) {
        SCOPED_TRACE(c.name);
        EventClock clock;
        EXPECT_DOUBLE_EQ(clock.mediaTime(c.first, 10.0), 10.0);
        double second = clock.mediaTime(c.second, c.now2);
        EXPECT_NEAR(second, c.expected, 1e-9);
        EXPECT_LE(second, c.now2);
    }
    // Events without a device time are stamped now, never before an earlier stamp.
    EventClock clock;
    clock.mediaTime(1000, 20.0);
    EXPECT_DOUBLE_EQ(clock.mediaTime(19.5), 20.0);
    EXPECT_DOUBLE_EQ(clock.mediaTime(21.0), 21.0);
}

}  // namespace
