/*
 * Pumps the main queue by alternating between running what is ready and sleeping until new
 * activity is signalled. run() is runUntil() with the stop flag as its condition, and stop()
 * signals activity so that a sleeping loop looks at the flag again.
 */
#include "base/RunLoop.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/ManualClock.h"

namespace base {

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::attachToCurrentThread() {
    DispatchQueue::setMainThreadToCurrent();
}

void RunLoop::run() {
    // The exchange clears the request as it is read, so one stop() ends one run() and a later
    // run() starts fresh.
    runUntil([this] { return stopRequested_.exchange(false); }, std::numeric_limits<double>::infinity());
}

void RunLoop::stop() {
    stopRequested_.store(true);
    DispatchQueue::signalActivity();
}

bool RunLoop::drainPostedWork() {
    return DispatchQueue::drainPosted();
}

void RunLoop::runUntilIdle() {
    auto clock = Clock::currentShared();
    if (clock->isManual()) {
        static_cast<ManualClock&>(*clock).runUntilIdle();
        return;
    }
    while (drainPostedWork()) {
    }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds) {
    using Steady = std::chrono::steady_clock;
    bool forever = std::isinf(realTimeoutSeconds);
    // Infinity is kept out of the cast, since it has no value in clock ticks.
    auto deadline = forever ? Steady::time_point::max()
                            : Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                  std::chrono::duration<double>(realTimeoutSeconds));
    for (;;) {
        // Read before the predicate and the work, so that activity arriving after this point makes
        // the count differ from the one the wait is given.
        auto seen = DispatchQueue::activityCount();
        if (predicate()) return true;
        runUntilIdle();
        if (predicate()) return true;
        double left = forever ? -1 : std::chrono::duration<double>(deadline - Steady::now()).count();
        if (!forever && left <= 0) return false;
        DispatchQueue::waitForActivity(seen, left);
    }
}

}  // namespace base
