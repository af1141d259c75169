/*
 * Simulates time as a nanosecond count that moves only in advance() and as fireNextDue() reaches
 * scheduled work. Wall time is that count plus an offset. advance() settles what is pending, fires
 * due work piece by piece up to its target, then settles again. The mutex guards the count, the
 * offset and the schedule, and is released before a task runs, so tasks may read the clock or
 * schedule more work.
 */
#include "base/ManualClock.h"

#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "base/RunLoop.h"

namespace base {

ManualClock::ManualClock(double start) : Clock(true), wallAtZero_(start) {}

ManualClock::~ManualClock() {
    auto dropped = schedule_.takeAll();  // tasks die here; nothing else can reach this clock any more
}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wallAtZero_ + ClockSchedule::toSeconds(monoNs_);
}

double ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return ClockSchedule::toSeconds(monoNs_);
}

void ManualClock::setNow(double wallSeconds) {
    std::lock_guard lock(mutex_);
    // Only the offset changes: at monotonic 10, setNow(100) stores 90, and after advance(5) now()
    // gives 105.
    wallAtZero_ = wallSeconds - ClockSchedule::toSeconds(monoNs_);
}

Clock::WorkId ManualClock::scheduleAt(double monotonicDue, std::shared_ptr<DispatchQueue> queue, Task task) {
    std::lock_guard lock(mutex_);
    return schedule_.add(ClockSchedule::toNs(monotonicDue), std::move(queue), std::move(task));
}

bool ManualClock::cancel(WorkId id) {
    // Declared outside the locked block so that the cancelled task is destroyed after the mutex is
    // released, as its destructor may run code that uses this clock.
    std::optional<ClockSchedule::Work> cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled = schedule_.cancel(id);
    }
    return cancelled.has_value();
}

std::size_t ManualClock::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return schedule_.size();
}

std::optional<double> ManualClock::nextDueIn() const {
    std::lock_guard lock(mutex_);
    auto next = schedule_.nextDue();
    if (!next) return std::nullopt;
    // Overdue work counts as due in 0 seconds, not in a negative time.
    return ClockSchedule::toSeconds(*next > monoNs_ ? *next - monoNs_ : 0);
}

bool ManualClock::fireNextDue(std::int64_t limitNs) {
    std::optional<ClockSchedule::Work> work;
    {
        std::lock_guard lock(mutex_);
        work = schedule_.takeDue(limitNs);
        if (!work) return false;
        // Time is set before the task runs, so the task sees its own due time. Overdue work leaves
        // the time as it is.
        if (work->dueNs > monoNs_) monoNs_ = work->dueNs;
    }
    deliver(*work);
    return true;
}

void ManualClock::deliver(ClockSchedule::Work& work) {
    auto& queue = work.queue;
    // Work that belongs on this thread is posted and drained here; other queues get it through
    // sync(), so the next piece starts only after this one is done.
    if (DispatchQueue::isDeterministic() ||
        (queue == DispatchQueue::main() && DispatchQueue::isMainThread())) {
        queue->async(std::move(work.task));
        RunLoop::main().drainPostedWork();
    } else {
        queue->sync(std::move(work.task));
    }
}

void ManualClock::advance(double seconds) {
    MURVEL_ASSERT(seconds >= 0, "a clock cannot go back");
    // Runs first so that pending work sees the time before the move, and what it schedules is
    // counted from there.
    runUntilIdle();
    std::int64_t target;
    {
        std::lock_guard lock(mutex_);
        target = monoNs_ + ClockSchedule::toNs(seconds);
    }
    while (fireNextDue(target)) {
    }
    {
        std::lock_guard lock(mutex_);
        // Covers the rest of the span: with work due after 2 of 5 seconds, the loop stops at 2 and
        // this goes on to 5. A task that called advance() itself may already have passed the
        // target, and time must not go back.
        if (target > monoNs_) monoNs_ = target;
    }
    runUntilIdle();
}

void ManualClock::runUntilIdle() {
    // Posted work can schedule work due now, and due work can post more, so both are repeated
    // until a pass runs nothing. A task that always reschedules itself for the current time keeps
    // this from returning.
    for (;;) {
        bool ran = RunLoop::main().drainPostedWork();
        std::int64_t nowNs;
        {
            std::lock_guard lock(mutex_);
            nowNs = monoNs_;
        }
        while (fireNextDue(nowNs)) ran = true;
        if (!ran) return;
    }
}

}  // namespace base
