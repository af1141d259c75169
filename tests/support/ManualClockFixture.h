// Tests run on a manual clock with deterministic queues: nothing happens until the test moves time or pumps.
//
//   class MyTest : public support::ManualClockFixture {};
//   TEST_F(MyTest, ...) { ...; advance(5); runUntilIdle(); }
//
// or, outside a fixture class, hold a support::ManualClockScope for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/ManualClock.h"

namespace support {

// Installs a ManualClock and deterministic queue mode (the calling thread becomes the main thread); on
// destruction drops the work left over and restores the system clock and threaded queues.
class ManualClockScope {
public:
    explicit ManualClockScope(double start = 1'700'000'000.0);
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    base::ManualClock& clock() { return *clock_; }
    void advance(double seconds) { clock_->advance(seconds); }
    void runUntilIdle() { clock_->runUntilIdle(); }

private:
    std::shared_ptr<base::ManualClock> clock_;
};

class ManualClockFixture : public ::testing::Test {
protected:
    base::ManualClock& clock() { return scope_.clock(); }
    void advance(double seconds) { scope_.advance(seconds); }
    void runUntilIdle() { scope_.runUntilIdle(); }

private:
    ManualClockScope scope_;
};

}  // namespace support
