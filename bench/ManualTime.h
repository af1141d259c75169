// Runs a benchmark on the manual clock with deterministic queues and a fresh animation engine, and puts the
// system clock back afterwards.
#pragma once

#include <memory>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/ManualClock.h"
#include "views/AnimationEngine.h"

namespace bench {

struct ManualTime {
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    ManualTime() {
        base::DispatchQueue::setDeterministicForTesting(true);
        base::Clock::install(clock);
        views::AnimationEngine::shared().reset();
    }
    ~ManualTime() {
        views::AnimationEngine::shared().reset();
        base::Clock::install(nullptr);
        base::DispatchQueue::discardPendingForTesting();
        base::DispatchQueue::setDeterministicForTesting(false);
    }
};

}  // namespace bench
