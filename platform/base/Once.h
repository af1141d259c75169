// Runs a piece of code once, the first time any thread asks (later callers wait for it to finish).
// Unlike std::once_flag it can be reset, for tests that need a fresh start.
#pragma once

#include <atomic>
#include <mutex>

namespace base {

class Once {
public:
    template <class F>
    void call(F&& f) {
        if (done_.load(std::memory_order_acquire)) return;
        std::lock_guard lock(mutex_);
        if (done_.load(std::memory_order_relaxed)) return;
        f();  // an exception leaves it not done
        done_.store(true, std::memory_order_release);
    }
    bool done() const { return done_.load(std::memory_order_acquire); }
    void resetForTesting() {
        std::lock_guard lock(mutex_);
        done_.store(false, std::memory_order_release);
    }

private:
    std::mutex mutex_;
    std::atomic<bool> done_{false};
};

}  // namespace base
