// Time for the whole process: wall time, monotonic time, and the schedule of timers and delayed work.
//
// The application runs on the system clock. Tests install a ManualClock: time stands still until the test
// calls advance(), which fires everything that falls due, in time order (ties in scheduling order),
// each on the queue it was scheduled for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace base {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;        // wall time: seconds since 1970-01-01 UTC
    virtual double monotonic() const = 0;  // seconds from an arbitrary origin, never goes back

    // The process-wide clock (a SystemClock until a test installs another).
    static Clock& current();
    static void install(std::shared_ptr<Clock> clock);  // nullptr restores the system clock
    bool isManual() const { return manual_; }

protected:
    bool manual_ = false;
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0);
    double now() const override;
    double monotonic() const override;
    // Moves time forward by `seconds`, running every timer and delayed block that falls due on the way,
    // in order of due time, with `now()` set to each one's due time while it runs. Work on the main queue
    // runs on the calling thread; work for other queues is handed to them and waited for.
    void advance(double seconds);
    // Runs what is due now (including work posted to the main queue) without moving time.
    void runUntilIdle();
    void setNow(double wallSeconds);

private:
    double wall_;
    double mono_ = 0;
};

}  // namespace base
