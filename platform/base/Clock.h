// Time for the whole process: wall time, monotonic time, and the schedule of timers and delayed work.
//
// The application runs on the system clock: a clock thread hands each piece of work to its queue when it
// falls due. Tests install a ManualClock (see ManualClock.h): time stands still until the test calls
// advance(), which fires everything that falls due, in time order (ties in scheduling order).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace base {

class DispatchQueue;
class ClockSchedule;
using Task = std::function<void()>;

class Clock {
public:
    using WorkId = std::uint64_t;  // 0 is never a valid id

    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    virtual double now() const = 0;        // wall time: seconds since 1970-01-01 UTC
    virtual double monotonic() const = 0;  // seconds from an arbitrary origin, never goes back

    // Hands `task` to `queue` once monotonic() reaches `monotonicDue`. Returns an id for cancel().
    virtual WorkId scheduleAt(double monotonicDue, std::shared_ptr<DispatchQueue> queue, Task task) = 0;
    WorkId schedule(double delaySeconds, std::shared_ptr<DispatchQueue> queue, Task task);
    // Removes work that has not been handed to its queue yet; false when it is gone already.
    virtual bool cancel(WorkId id) = 0;

    // The process-wide clock (a SystemClock until a test installs another).
    static Clock& current();
    static std::shared_ptr<Clock> currentShared();
    static void install(std::shared_ptr<Clock> clock);  // nullptr restores the system clock
    bool isManual() const { return manual_; }
    // Tells this clock from every other one the process makes, also from one made later at the same address
    // (a test's clock made where the clock of the test before it was): never 0.
    std::uint64_t serial() const { return serial_; }

protected:
    explicit Clock(bool manual);

private:
    bool manual_;
    std::uint64_t serial_;
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    double now() const override;
    double monotonic() const override;
    WorkId scheduleAt(double monotonicDue, std::shared_ptr<DispatchQueue> queue, Task task) override;
    bool cancel(WorkId id) override;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;  // started with the first scheduled work
};

}  // namespace base
