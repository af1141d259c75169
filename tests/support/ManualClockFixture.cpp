/*
 * Puts a manual clock and deterministic queues in place for a scope.
 */
#include "support/ManualClockFixture.h"

#include "base/DispatchQueue.h"

namespace support {

ManualClockScope::ManualClockScope(double start) : clock_(std::make_shared<base::ManualClock>(start)) {
    base::DispatchQueue::setDeterministicForTesting(true);
    base::Clock::install(clock_);
}

ManualClockScope::~ManualClockScope() {
    base::Clock::install(nullptr);  // the clock's remaining schedule goes with it
    clock_.reset();
    // Leftover work is dropped while the queues are still deterministic, so threaded mode doesn't
    // start with it.
    base::DispatchQueue::discardPendingForTesting();
    base::DispatchQueue::setDeterministicForTesting(false);
}

}  // namespace support
