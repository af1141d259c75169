/*
 * Checks the manual clock that drives delayed work on dispatch queues and timers. Work is
 * scheduled first, and nothing runs until the test advances the clock or pumps it; tasks then note
 * their name and the time, and the test compares that list. Wall time and monotonic time are kept
 * apart, and delays follow the monotonic one. The installed clock is shared by the process, so it
 * has to be restored afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/ManualClock.h"
#include "base/Timer.h"
#include "support/ManualClockFixture.h"

namespace {

using base::Clock;
using base::DispatchQueue;

constexpr double kStart = 1'700'000'000.0;

struct Fired {
    std::string what;
    double at;  // seconds since the test's start on the wall clock
    // Times are compared exactly, so a task that runs even slightly off its due time fails the
    // test.
    bool operator==(const Fired&) const = default;
};
// Lets GoogleTest print a readable list when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Fired& run) {
    return out << run.what << "@" << run.at;
}

class ClockTest : public support::ManualClockFixture {
protected:
    std::vector<Fired> runs;
    // The time is read when the task runs, not when it is made. The task refers to the fixture,
    // which must still exist then.
    base::Task record(std::string what) {
        return [this, what] { runs.push_back({what, Clock::current().now() - kStart}); };
    }
};

struct OrderCase {
    const char* name;
    std::vector<std::pair<double, std::string>> delayed;
    double advanceBy;
    std::vector<std::string> expected;
};

TEST(ClockOrderTest, FiresDelayedWorkInDueOrderWithTiesInSchedulingOrder) {
    const std::vector<OrderCase> cases = {
        {"by due time", {{3, "a"}, {1, "b"}, {2, "c"}}, 5, {"b", "c", "a"}},
        {"ties keep scheduling order", {{1, "a"}, {1, "b"}, {0.5, "c"}, {1, "d"}}, 1, {"c", "a", "b", "d"}},
        {"only what falls due within the span", {{1, "a"}, {2, "b"}, {2.5, "c"}}, 2, {"a", "b"}},
        {"no delay runs on advance(0)", {{0, "a"}, {0.001, "b"}}, 0, {"a"}},
    };
    for (const auto& c : cases) {
        // A new clock per case keeps work left over from one case, such as the 2.5 second entry,
        // out of the next.
        support::ManualClockScope scope(kStart);
        std::vector<std::string> order;
        for (const auto& [delay, what] : c.delayed) {
            DispatchQueue::main()->asyncAfter(delay, [&order, what = what] { order.push_back(what); });
        }
        // The end of the span counts: advancing by 2 also runs what is due at exactly 2.
        scope.advance(c.advanceBy);
        EXPECT_EQ(order, c.expected) << c.name;
    }
}

TEST_F(ClockTest, RunsEachPieceAtItsDueTimeIncludingWorkScheduledOnTheWay) {
    auto serial = DispatchQueue::serial("worker");
    DispatchQueue::main()->asyncAfter(1, [&] {
        record("main@1")();
        serial->asyncAfter(1, record("serial@2"));         // falls due within the span
        DispatchQueue::main()->async(record("posted@1"));  // posted work runs before time moves on
        DispatchQueue::main()->asyncAfter(10, record("late"));
    });
    // Scheduled before the clock moves, so at second 2 it precedes the task that was added at
    // second 1 with a delay of 1.
    serial->asyncAfter(2, record("serial-scheduled-first@2"));
    auto timer = base::Timer::scheduledTimer(1.5, false, record("timer@1.5"));
    DispatchQueue::main()->asyncAfter(3, record("main@3"));

    advance(4);

    EXPECT_EQ(runs, (std::vector<Fired>{{"main@1", 1},
                                        {"posted@1", 1},
                                        {"timer@1.5", 1.5},
                                        {"serial-scheduled-first@2", 2},
                                        {"serial@2", 2},
                                        {"main@3", 3}}));
    EXPECT_DOUBLE_EQ(clock().now(), kStart + 4);
    EXPECT_EQ(clock().scheduledCount(), 1u);
    ASSERT_TRUE(clock().nextDueIn().has_value());
    // The task left over was scheduled at second 1 with a delay of 10; it is due at 11, and 4
    // seconds have passed.
    EXPECT_DOUBLE_EQ(*clock().nextDueIn(), 7);
}

TEST_F(ClockTest, SmallStepsAddUpExactly) {
    DispatchQueue::main()->asyncAfter(1, record("one second"));
    // 0.1 has no exact binary form, and adding it up ten times in doubles gives slightly less than
    // 1. The task must still run on the tenth step, at exactly 1.
    for (int i = 0; i < 9; ++i) advance(0.1);
    EXPECT_TRUE(runs.empty());
    advance(0.1);
    EXPECT_EQ(runs, (std::vector<Fired>{{"one second", 1}}));
}

TEST_F(ClockTest, NothingRunsUntilPumpedAndRunUntilIdleKeepsTime) {
    DispatchQueue::main()->async(record("posted"));
    DispatchQueue::main()->asyncAfter(0, record("due now"));
    DispatchQueue::main()->asyncAfter(0.5, record("later"));
    EXPECT_TRUE(runs.empty());
    // Runs posted work and work with no delay left, but does not move time on to the task at 0.5.
    runUntilIdle();
    EXPECT_EQ(runs, (std::vector<Fired>{{"posted", 0}, {"due now", 0}}));
    EXPECT_DOUBLE_EQ(clock().monotonic(), 0);
}

TEST_F(ClockTest, SetNowMovesWallTimeOnly) {
    DispatchQueue::main()->asyncAfter(2, record("due"));
    // The wall clock jumps by 1000 seconds while the delay still needs two seconds of advancing,
    // so the task records 1002.
    clock().setNow(kStart + 1000);
    advance(1);
    EXPECT_TRUE(runs.empty());
    EXPECT_DOUBLE_EQ(clock().now(), kStart + 1001);
    advance(1);
    EXPECT_EQ(runs, (std::vector<Fired>{{"due", 1002}}));
}

TEST_F(ClockTest, CancelledWorkNeverRuns) {
    auto id = Clock::current().schedule(1, DispatchQueue::main(), record("cancelled"));
    Clock::current().schedule(1, DispatchQueue::main(), record("kept"));
    EXPECT_TRUE(Clock::current().cancel(id));
    // The first call removed the entry, so a second one finds nothing to cancel.
    EXPECT_FALSE(Clock::current().cancel(id));
    advance(2);
    EXPECT_EQ(runs, (std::vector<Fired>{{"kept", 1}}));
}

TEST(ClockInstallTest, InstallAndRestoreTheSystemClock) {
    auto manual = std::make_shared<base::ManualClock>(kStart);
    Clock::install(manual);
    EXPECT_TRUE(Clock::current().isManual());
    EXPECT_EQ(Clock::current().now(), kStart);
    // Installing null brings the system clock back; without it later tests would see time standing
    // still.
    Clock::install(nullptr);
    EXPECT_FALSE(Clock::current().isManual());
    EXPECT_GT(Clock::current().now(), kStart);
}

}  // namespace
