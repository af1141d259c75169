/*
 * Checks repeating and one-shot timers on a clock that the tests advance by hand, which makes
 * firing times exact. Callbacks record the clock's time in firedAt, and advance() stops at the due
 * times on its way, so a single advance of 3.5 records 1, 2 and 3.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/DispatchQueue.h"
#include "base/Timer.h"
#include "support/ManualClockFixture.h"

namespace {

using base::DispatchQueue;
using base::Timer;

class TimerTest : public support::ManualClockFixture {
protected:
    std::vector<double> firedAt;
    void note() { firedAt.push_back(clock().monotonic()); }
};

TEST_F(TimerTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    auto timer = Timer::scheduledTimer(1, true, [this] { note(); });
    advance(3.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    advance(5);
    EXPECT_EQ(firedAt.size(), 3u);
    EXPECT_FALSE(timer->isValid());
    // Invalidating also takes the pending entry out of the clock.
    EXPECT_EQ(clock().scheduledCount(), 0u);
}

TEST_F(TimerTest, TimerKeepsRunningWithoutItsHandleAndCanStopItselfFromItsCallback) {
    // The returned handle is dropped at once, so the schedule itself has to keep the timer alive
    // until it is invalidated.
    Timer::scheduledTimer(0.25, true, [this](Timer& timer) {
        note();
        if (firedAt.size() == 3) timer.invalidate();
    });
    advance(10);
    EXPECT_EQ(firedAt, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(clock().scheduledCount(), 0u);
}

TEST_F(TimerTest, OneShotTimerFiresOnceThenIsInvalid) {
    bool validDuringCallback = false;
    auto timer = Timer::scheduledTimer(2, false, [&](Timer& t) {
        note();
        validDuringCallback = t.isValid();
    });
    advance(1.999);
    EXPECT_TRUE(firedAt.empty());
    advance(10);
    EXPECT_EQ(firedAt, (std::vector<double>{2}));
    // A one-shot timer still counts as valid inside its own callback and turns invalid afterwards.
    EXPECT_TRUE(validDuringCallback);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, InvalidatedBeforeDueNeverFires) {
    auto timer = Timer::scheduledTimer(1, false, [this] { note(); });
    timer->invalidate();
    advance(2);
    EXPECT_TRUE(firedAt.empty());
}

TEST_F(TimerTest, FireRunsNowWithoutChangingTheSchedule) {
    auto repeating = Timer::scheduledTimer(1, true, [this] { note(); });
    advance(0.5);
    repeating->fire();
    advance(0.5);
    // Firing by hand at 0.5 did not move the due time: the next run comes at 1, not at 1.5.
    EXPECT_EQ(firedAt, (std::vector<double>{0.5, 1}));

    auto oneShot = Timer::scheduledTimer(1, false, [this] { note(); });
    oneShot->fire();
    // The manual fire uses up the one-shot, so nothing more is logged at its due time of 2.
    EXPECT_FALSE(oneShot->isValid());
    repeating->invalidate();
    advance(5);
    EXPECT_EQ(firedAt, (std::vector<double>{0.5, 1, 1}));
}

TEST_F(TimerTest, RunsOnTheQueueItWasGiven) {
    auto queue = DispatchQueue::serial("timers");
    // Both flags start opposite to the expected result, so the test also fails if the callback
    // does not run.
    bool onQueue = false, onMain = true;
    Timer::scheduledTimer(
        1, false,
        [&] {
            onQueue = queue->isCurrent();
            onMain = DispatchQueue::isMainThread();
        },
        queue);
    advance(1);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(onMain);
}

}  // namespace
