/*
 * Runs a callback on a queue by keeping an entry in the clock for the next firing. Scheduling arms
 * the first entry; when it comes due, a repeating timer arms the following one and a one-shot
 * timer invalidates itself. The mutex guards the valid flag, the clock reference and the entry's
 * id, and is released before the callback runs, so the callback may call back into the timer.
 */
#include "base/Timer.h"

#include <cmath>
#include <utility>

#include "base/DispatchQueue.h"

namespace base {

namespace {
constexpr double kShortestRepeat = 0.0001;  // a repeating timer of no interval would never let time move
}

Timer::Timer(Private, double interval, bool repeats, Callback callback, std::shared_ptr<DispatchQueue> queue)
    : interval_(repeats && interval < kShortestRepeat ? kShortestRepeat : (interval > 0 ? interval : 0)),
      repeats_(repeats),
      callback_(std::move(callback)),
      queue_(queue ? std::move(queue) : DispatchQueue::main()) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback callback,
                                             std::shared_ptr<DispatchQueue> queue) {
    auto timer = std::make_shared<Timer>(Private{}, interval, repeats, std::move(callback), std::move(queue));
    auto clock = Clock::currentShared();
    {
        std::lock_guard lock(timer->mutex_);
        timer->clock_ = clock;
    }
    timer->arm(clock->monotonic() + timer->interval_);
    return timer;
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, std::function<void()> callback,
                                             std::shared_ptr<DispatchQueue> queue) {
    return scheduledTimer(interval, repeats,
                          Callback([callback = std::move(callback)](Timer&) { callback(); }),
                          std::move(queue));
}

void Timer::arm(double monotonicDue) {
    std::lock_guard lock(mutex_);
    auto clock = clock_.lock();
    if (!valid_ || !clock) return;
    // The schedule holds the timer until it fires or is cancelled.
    scheduled_ = clock->scheduleAt(monotonicDue, queue_,
                                   [self = shared_from_this(), monotonicDue] { self->onDue(monotonicDue); });
}

void Timer::onDue(double monotonicDue) {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard lock(mutex_);
        // An entry already handed to the queue can still arrive after invalidate(); it ends here.
        if (!valid_) return;
        scheduled_ = 0;
        clock = clock_.lock();
    }
    if (repeats_ && clock) {
        double next = monotonicDue + interval_;
        double now = clock->monotonic();
        // Whole intervals are added, so firings stay on the original grid: due at 10 with interval
        // 2 and now 15, next goes from 12 to 12 + 2 * 2 = 16.
        if (next < now) next += std::ceil((now - next) / interval_) * interval_;  // skip missed firings
        // Armed before the callback, so that an invalidate() made inside it finds the new entry's
        // id and cancels it.
        arm(next);
    }
    callback_(*this);
    if (!repeats_) invalidate();
}

void Timer::fire() {
    if (!isValid()) return;
    callback_(*this);
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    std::shared_ptr<Clock> clock;
    Clock::WorkId scheduled = 0;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        scheduled = std::exchange(scheduled_, 0);
        clock = clock_.lock();
    }
    // Cancelled outside the lock, with the id taken out above so that a second call has nothing
    // left to cancel.
    if (clock && scheduled) clock->cancel(scheduled);
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

}  // namespace base
