// A clock that moves only when told to, for tests.
//
// advance(seconds) fires everything that falls due on the way, in order of due time (ties in scheduling
// order), with now() and monotonic() set to each one's due time while it runs; work that the fired work
// schedules is fired too when it falls due within the span. After each piece of work the posted work is
// drained (see DispatchQueue::setDeterministicForTesting): in deterministic mode every queue runs on the
// calling thread; in threaded mode work for the main queue runs on the calling (main) thread and work for
// another queue is handed to it and waited for.
#pragma once

#include <mutex>
#include <optional>

#include "base/Clock.h"
#include "base/ClockSchedule.h"

namespace base {

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0);
    ~ManualClock() override;

    double now() const override;
    double monotonic() const override;
    WorkId scheduleAt(double monotonicDue, std::shared_ptr<DispatchQueue> queue, Task task) override;
    bool cancel(WorkId id) override;

    // Moves time forward by `seconds` (not negative), running what falls due on the way.
    void advance(double seconds);
    // Runs what is due now and the posted work, until nothing is left, without moving time.
    void runUntilIdle();
    // Sets the wall time; monotonic time and the schedule are unaffected.
    void setNow(double wallSeconds);

    std::size_t scheduledCount() const;
    // Seconds until the next scheduled work falls due; nothing when the schedule is empty.
    std::optional<double> nextDueIn() const;

private:
    bool fireNextDue(std::int64_t limitNs);
    static void deliver(ClockSchedule::Work& work);

    mutable std::mutex mutex_;
    double wallAtZero_;
    std::int64_t monoNs_ = 0;
    ClockSchedule schedule_;
};

}  // namespace base
