// An animation that can be started, paused, scrubbed (fractionComplete), reversed, stopped and finished.
// Its animation blocks run when it becomes active (start, pause or a fraction set); their changes set the
// model at once and animate on the animator's own time line. Completions get the position where it ended:
// at the end (model values as the blocks set them), at the start (model values put back), or at the
// current place (after stopAnimation(false) and finishAnimation(Current)).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "views/AnimationOptions.h"
#include "views/SpringTiming.h"
#include "views/TimingFunction.h"

namespace views {

class AnimationTimeline;

enum class AnimatingPosition { End = 0, Start = 1, Current = 2 };
enum class AnimatingState { Inactive = 0, Active = 1, Stopped = 2 };

class PropertyAnimator : public std::enable_shared_from_this<PropertyAnimator> {
public:
    static std::shared_ptr<PropertyAnimator> create(double duration, AnimationCurve curve,
                                                    std::function<void()> animations = nullptr);
    static std::shared_ptr<PropertyAnimator> create(double duration, const TimingFunction& curve,
                                                    std::function<void()> animations = nullptr);
    static std::shared_ptr<PropertyAnimator> createWithSpring(double duration, double dampingRatio,
                                                              std::function<void()> animations = nullptr);
    // Made and started at once (after `delay`).
    static std::shared_ptr<PropertyAnimator> runningPropertyAnimator(
        double duration, double delay, AnimationOptions options, std::function<void()> animations,
        std::function<void(AnimatingPosition)> completion = nullptr);

    PropertyAnimator(double duration, const TimingFunction& curve, std::optional<SpringTiming> spring);
    ~PropertyAnimator();

    // `delayFactor` (0..1) starts the block's animations that part of the duration later.
    void addAnimations(std::function<void()> animations, double delayFactor = 0);
    void addCompletion(std::function<void(AnimatingPosition)> completion);

    void startAnimation();
    void startAnimation(double afterDelay);
    void pauseAnimation();
    // Freezes the animations where they are on screen (the model takes those values). With
    // `withoutFinishing` the animator becomes inactive without completions; otherwise it waits in Stopped
    // for finishAnimation.
    void stopAnimation(bool withoutFinishing);
    void finishAnimation(AnimatingPosition position);
    // Runs on from the current fraction, `durationFactor` times the duration left.
    void continueAnimation(double durationFactor = 1);

    double fractionComplete() const;
    void setFractionComplete(double fraction);
    bool isReversed() const { return reversed_; }
    void setReversed(bool reversed);
    bool isRunning() const;
    AnimatingState state() const { return state_; }
    double duration() const { return duration_; }
    bool pausesOnCompletion = false;
    bool isInterruptible = true;
    bool scrubsLinearly = true;

private:
    void activate();
    void reachedEnd(bool atEnd);
    void complete(AnimatingPosition position);

    double duration_;
    TimingFunction curve_;
    std::optional<SpringTiming> spring_;
    AnimatingState state_ = AnimatingState::Inactive;
    bool reversed_ = false;
    std::vector<std::pair<std::function<void()>, double>> pending_;
    std::vector<std::function<void(AnimatingPosition)>> completions_;
    std::shared_ptr<AnimationTimeline> timeline_;
    unsigned long startToken_ = 0;
};

}  // namespace views
