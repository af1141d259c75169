// Drives animations, animators and display links on base::Clock. The engine keeps the clients that have
// something pending and wakes up (through the main queue's delayed work) exactly when the earliest of them is
// due, so that with a manual clock `advance(seconds)` runs every start, end and completion on the way, in
// time order. Completions and delegate calls therefore run on the main queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "views/FrameClient.h"

namespace views {

class AnimationEngine {
public:
    static AnimationEngine& shared();

    // Starts looking after `client` (weakly) and reschedules.
    void watch(const std::shared_ptr<FrameClient>& client);
    // Recomputes when to wake up (call after a change that moves a client's next event).
    void schedule();
    // Runs `callback` on the main queue at the next wake-up, after the frame's own events.
    void post(std::function<void()> callback);
    // Handles everything due now. Normally called by the engine's own wake-ups.
    void tick();
    // Forgets every client and pending callback (tests that install a new clock call it).
    void reset();

    size_t clientCount() const { return clients_.size(); }
    // The media time of the earliest event to come (an animation's start or end, a display-link frame, a
    // waiting callback: now); infinity when nothing is pending. A repeating animation's end lies far ahead.
    double nextEventTime() const;

private:
    AnimationEngine() = default;
    void scheduleAt(double mediaTime);

    std::vector<std::weak_ptr<FrameClient>> clients_;
    std::deque<std::function<void()>> posted_;
    uint64_t generation_ = 0;
    double scheduledAt_ = 0;
    bool scheduled_ = false;
    std::uint64_t clock_ = 0;  // the serial of the clock the wake-up is planned on
    bool ticking_ = false;
};

}  // namespace views
