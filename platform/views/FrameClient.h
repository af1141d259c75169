// Something the animation engine looks after: it names the media time of its next event (an animation that
// starts or ends, a display-link frame, an animator that finishes) and handles what is due when called.
#pragma once

#include <functional>
#include <vector>

namespace views {

class FrameClient {
public:
    virtual ~FrameClient() = default;
    // Media time of the next event, or infinity when nothing is pending.
    virtual double nextEventTime() const = 0;
    // Updates what is due at `now`. Callbacks to user code go into `events`; they run after every client has
    // been updated, in order.
    virtual void processFrame(double now, std::vector<std::function<void()>>& events) = 0;
};

}  // namespace views
