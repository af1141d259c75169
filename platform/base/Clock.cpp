/*
 * Keeps the process-wide clock and runs delayed work for the system clock. scheduleAt() puts work
 * on a schedule guarded by one mutex; a single thread sleeps until the earliest item is due and
 * passes it to its queue, so tasks are handed over there rather than called directly. Installing
 * another clock swaps a shared pointer under a separate mutex.
 */
#include "base/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/ClockSchedule.h"
#include "base/DispatchQueue.h"

namespace base {

namespace {

std::mutex& installMutex() {
    static std::mutex mutex;
    return mutex;
}

// The system clock lives for the whole process (its thread may be waiting when the program ends).
const std::shared_ptr<Clock>& systemClock() {
    static const auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

std::shared_ptr<Clock>& installedClock() {
    static auto* clock = new std::shared_ptr<Clock>(systemClock());
    return *clock;
}

}  // namespace

Clock::Clock(bool manual) : manual_(manual) {
    static std::atomic<std::uint64_t> made{0};
    // Counting up before the read makes the first serial 1, and the atomic keeps serials distinct
    // across threads.
    serial_ = ++made;
}

Clock::~Clock() = default;

Clock::WorkId Clock::schedule(double delaySeconds, std::shared_ptr<DispatchQueue> queue, Task task) {
    // Negative and NaN delays both fail the comparison and count as 0, which means due at once.
    return scheduleAt(monotonic() + (delaySeconds > 0 ? delaySeconds : 0), std::move(queue), std::move(task));
}

// The reference does not keep the clock alive. Code that may still use it after another install()
// should hold currentShared() instead.
Clock& Clock::current() {
    return *currentShared();
}

std::shared_ptr<Clock> Clock::currentShared() {
    std::lock_guard lock(installMutex());
    return installedClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    std::shared_ptr<Clock> previous;
    {
        std::lock_guard lock(installMutex());
        previous = std::exchange(installedClock(), clock ? std::move(clock) : systemClock());
    }
    // `previous` (and the work still on its schedule) goes away here, outside the lock.
}

// --- SystemClock
// ---------------------------------------------------------------------------------------------

struct SystemClock::Thread {
    std::mutex mutex;
    std::condition_variable changed;
    ClockSchedule schedule;
    bool stopping = false;
    std::thread thread;

    // Looks at the schedule afresh after every wake-up, so spurious wake-ups and newly added
    // earlier work need no special handling.
    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            auto next = schedule.nextDue();
            if (!next) {
                changed.wait(lock);
                continue;
            }
            // Reads the same steady clock as monotonic(), so due times compare directly.
            auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
            if (*next > nowNs) {
                changed.wait_until(lock,
                                   std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*next)));
                continue;
            }
            auto work = schedule.takeDue(nowNs);
            // The lock is released before the queue is called, so code run from there can schedule
            // or cancel without a deadlock. The reset below drops the queue reference while still
            // unlocked.
            lock.unlock();
            work->queue->async(std::move(work->task));
            work.reset();
            lock.lock();
        }
    }
};

SystemClock::SystemClock() : Clock(false), thread_(std::make_unique<Thread>()) {}

// Setting the flag under the mutex ensures the thread cannot miss it between its check and its
// wait. Work still scheduled is dropped, not run.
SystemClock::~SystemClock() {
    {
        std::lock_guard lock(thread_->mutex);
        thread_->stopping = true;
    }
    thread_->changed.notify_all();
    if (thread_->thread.joinable()) thread_->thread.join();
}

double SystemClock::now() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Clock::WorkId SystemClock::scheduleAt(double monotonicDue, std::shared_ptr<DispatchQueue> queue, Task task) {
    WorkId id;
    {
        std::lock_guard lock(thread_->mutex);
        // The first call starts the thread, and the mutex held here keeps a second caller from
        // starting another.
        if (!thread_->thread.joinable()) thread_->thread = std::thread([t = thread_.get()] { t->run(); });
        id = thread_->schedule.add(ClockSchedule::toNs(monotonicDue), std::move(queue), std::move(task));
    }
    // The new work may be due before the item the thread is sleeping for, so it must wake and look
    // again.
    thread_->changed.notify_all();
    return id;
}

bool SystemClock::cancel(WorkId id) {
    // Declared outside the locked block so that the removed task is destroyed after unlocking;
    // destructors of what it captured may then call this clock.
    std::optional<ClockSchedule::Work> cancelled;
    {
        std::lock_guard lock(thread_->mutex);
        cancelled = thread_->schedule.cancel(id);
    }
    return cancelled.has_value();
}

}  // namespace base
