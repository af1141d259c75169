// A time line of a given duration whose position (the fraction complete, 0..1) its owner sets, holds,
// runs forwards or runs backwards. Property animators and interactive transitions put the animations of
// their blocks on one, so that scrubbing the fraction moves every presentation value together.
//
// It keeps what the blocks changed (layer, key path, value before and after) so that the owner can put
// the model back at the start (a reversed or cancelled run) or leave it where the animation is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/Animation.h"
#include "views/AnimationContext.h"
#include "views/FrameClient.h"

namespace views {

class Layer;

class AnimationTimeline : public AnimationTimeSource,
                          public FrameClient,
                          public std::enable_shared_from_this<AnimationTimeline> {
public:
    explicit AnimationTimeline(double duration) : duration_(duration > 0 ? duration : 1e-3) {}

    double duration() const { return duration_; }
    double fraction() const;
    // Holds the time line at `fraction`.
    void hold(double fraction);
    // Runs from the current fraction towards 1 (or 0 when reversed) at `speed`.
    void run(bool reversed, double speed = 1);
    bool isRunning() const { return state_ == State::Running; }
    bool isReversed() const { return reversed_; }
    // Called once when a run reaches its end: true at 1, false at 0.
    std::function<void(bool atEnd)> onReachEnd;

    // Runs `changes` with their animations put on this time line, starting `delay` seconds into it and
    // lasting to its end. With `directChangesAnimate` false only the animation blocks run inside join it
    // (what an animator sets up before its blocks does not animate).
    void record(const std::function<void()>& changes, double delay, const TimingFunction& curve,
                std::optional<SpringTiming> spring, bool directChangesAnimate = true);
    // Sets the model of every recorded change to its value before (start), after (end), or on screen now
    // (current), and removes the animations. With `forget` false the changes are kept for a later settle.
    enum class Settle { Start, End, Current };
    void settle(Settle where, bool forget = true);
    bool hasChanges() const { return !changes_.empty(); }

    // AnimationTimeSource.
    double time(double now) const override;
    double mediaTimeAt(double time) const override;
    bool isAdvancing() const override { return state_ != State::Held; }

    // FrameClient.
    double nextEventTime() const override;
    void processFrame(double now, std::vector<std::function<void()>>& events) override;

private:
    enum class State { Held, Running, Done };
    struct Change {
        std::weak_ptr<Layer> layer;
        std::string keyPath;
        AnimatableValue before;
        AnimatableValue after;
    };
    double fractionAt(double now) const;
    void rewatch();

    double duration_;
    State state_ = State::Held;
    double anchorFraction_ = 0;
    double anchorTime_ = 0;
    double speed_ = 1;
    bool reversed_ = false;
    std::vector<Change> changes_;
};

}  // namespace views
