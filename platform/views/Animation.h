// A layer animation: what it animates (key path), when (begin time, duration, repeats, autoreverse), how it
// paces (timing function) and what remains after it ends (fill mode, removal). Subclasses give the values.
//
// Times are media times: seconds of base::Clock's monotonic time (`currentMediaTime()`). A begin time of 0
// means "when added". A layer copies an animation when it is added, as the drawing platform does, so changing
// the original afterwards changes nothing on screen.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/AnimatableValue.h"
#include "views/TimingFunction.h"

namespace views {

class Animation;

double currentMediaTime();

enum class FillMode { Removed, Forwards, Backwards, Both };

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

// A time line that an owner (a property animator, an interactive transition) moves at will: it may stand
// still, run, or run backwards. Animations on it measure their begin time on it instead of media time.
class AnimationTimeSource {
public:
    virtual ~AnimationTimeSource() = default;
    // The time line's time at media time `now`.
    virtual double time(double now) const = 0;
    // Media time at which the time line reaches `time`, or infinity when it is not heading there.
    virtual double mediaTimeAt(double time) const = 0;
    // False while the owner holds the time line still (animations on it do not end then).
    virtual bool isAdvancing() const = 0;
};

class Animation {
public:
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    virtual ~Animation() = default;
    virtual std::shared_ptr<Animation> clone() const = 0;

    std::string keyPath;
    double beginTime = 0;
    double duration = 0;     // 0: the transaction's duration when added (0.25 s by default)
    double repeatCount = 0;  // 0 and 1 play once; `infinity` repeats for ever
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    std::optional<TimingFunction> timingFunction;  // none: linear
    std::shared_ptr<AnimationDelegate> delegate;   // held until the animation has stopped
    std::function<void(Animation&)> onStart;
    std::function<void(Animation&, bool finished)> onStop;
    // False for view animations that hold touches back until they end.
    bool allowsUserInteraction = true;
    // Completion groups (animation blocks, transactions) told when the animation stops.
    std::vector<std::function<void(bool finished)>> stopHandlers;

    // Length of the whole run: duration, doubled when autoreversing, times the repeats.
    double activeDuration() const;

    struct Sample {
        bool applies = false;  // the animation changes the value at this moment
        bool ended = false;    // the active duration is over
        AnimatableValue value;
    };
    // The animation's effect at media time `now` on a layer whose model value is `model`.
    Sample sample(double now, const AnimatableValue& model) const;
    // Value at `progress` (after the timing function) of one forward pass.
    virtual AnimatableValue valueAt(double progress, const AnimatableValue& model) const = 0;

    // The time line the begin time is measured on (null: media time).
    std::shared_ptr<AnimationTimeSource> timeSource;
    double elapsed(double now) const;
    double mediaTimeAtElapsed(double seconds) const;

protected:
    virtual double progressFor(double fraction, double localTime) const;
};

}  // namespace views
