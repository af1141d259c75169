// A timer on the clock, in the manner of the platform's run-loop timers.
//
// scheduledTimer() starts it at once: it fires `interval` seconds later on its queue (the main queue unless
// another is given), and every `interval` after that when it repeats. A repeating timer that falls behind
// skips the firings it missed. The schedule keeps the timer alive until it is invalidated (a one-shot timer
// invalidates itself after firing), so the returned handle need not be kept.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "base/Clock.h"

namespace base {

class DispatchQueue;

class Timer : public std::enable_shared_from_this<Timer> {
    struct Private {};

public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Callback callback,
                                                 std::shared_ptr<DispatchQueue> queue = nullptr);
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats,
                                                 std::function<void()> callback,
                                                 std::shared_ptr<DispatchQueue> queue = nullptr);

    // Stops the timer for good; it never fires again. Callable from any thread, also from its own callback.
    void invalidate();
    // Runs the callback now on the calling thread (a one-shot timer is then invalidated). No effect once
    // invalid. The schedule is unchanged.
    void fire();
    bool isValid() const;
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    Timer(Private, double interval, bool repeats, Callback callback, std::shared_ptr<DispatchQueue> queue);

private:
    void arm(double monotonicDue);
    void onDue(double monotonicDue);

    const double interval_;
    const bool repeats_;
    const Callback callback_;
    const std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    std::weak_ptr<Clock> clock_;
    Clock::WorkId scheduled_ = 0;
};

}  // namespace base
