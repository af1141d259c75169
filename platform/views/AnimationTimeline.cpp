/*
 * Maps media time to a fraction from 0 to 1 that can be held, run or reversed, and serves as the
 * clock of the animations recorded on it. The position is an anchor fraction plus, while running,
 * the media time it was taken at, so a change of course sets a new anchor and then informs the
 * engine through rewatch(). record() gathers changes with their start and end values,
 * processFrame() reports arrival at an end, and settle() replaces the animations with plain
 * values.
 */
#include "views/AnimationTimeline.h"

#include <algorithm>
#include <cmath>

#include "views/AnimationEngine.h"
#include "views/CompletionGroup.h"
#include "views/Layer.h"
#include "views/Transaction.h"
#include "views/View.h"

namespace views {

double AnimationTimeline::fractionAt(double now) const {
    if (state_ != State::Running) return anchorFraction_;
    // From anchor 0.25, one second at speed 1 on a duration of 2 moves by 0.5, to 0.75.
    double moved = (now - anchorTime_) * speed_ / duration_;
    return std::clamp(anchorFraction_ + (reversed_ ? -moved : moved), 0.0, 1.0);
}

double AnimationTimeline::fraction() const {
    return fractionAt(currentMediaTime());
}

void AnimationTimeline::hold(double fraction) {
    anchorFraction_ = std::clamp(fraction, 0.0, 1.0);
    state_ = State::Held;
    rewatch();
}

void AnimationTimeline::run(bool reversed, double speed) {
    // Must come first: fraction() still needs the old direction, speed and state.
    anchorFraction_ = fraction();
    anchorTime_ = currentMediaTime();
    reversed_ = reversed;
    speed_ = speed > 0 ? speed : 1;
    state_ = State::Running;
    rewatch();
}

// The layers are watched again too, because their animations' event times follow this time line.
void AnimationTimeline::rewatch() {
    auto& engine = AnimationEngine::shared();
    engine.watch(shared_from_this());
    for (auto& c : changes_) {
        if (auto l = c.layer.lock()) engine.watch(l);
    }
}

double AnimationTimeline::time(double now) const {
    return fractionAt(now) * duration_;
}

double AnimationTimeline::mediaTimeAt(double t) const {
    if (state_ != State::Running) return Animation::infinity;
    double target = t / duration_;
    // Distance still to go in the direction of travel; a negative one means the target lies behind
    // and is not reached. From 0.25 on a duration of 2, time 1.5 is 0.5 ahead when running
    // forwards.
    double delta = reversed_ ? anchorFraction_ - target : target - anchorFraction_;
    if (delta < -1e-9) return Animation::infinity;
    return anchorTime_ + std::max(0.0, delta) * duration_ / speed_;
}

double AnimationTimeline::nextEventTime() const {
    if (state_ != State::Running) return Animation::infinity;
    return mediaTimeAt(reversed_ ? 0 : duration_);
}

void AnimationTimeline::processFrame(double now, std::vector<std::function<void()>>& events) {
    if (state_ != State::Running) return;
    double f = fractionAt(now + 1e-6);
    bool atEnd = !reversed_ && f >= 1 - 1e-9;
    bool atStart = reversed_ && f <= 1e-9;
    if (!atEnd && !atStart) return;
    anchorFraction_ = atEnd ? 1 : 0;
    // Leaving Running before the event is queued means an arrival is reported once. The callback
    // runs after the frame and may start the time line again; self keeps it alive until then.
    state_ = State::Done;
    auto self = shared_from_this();
    events.push_back([self, atEnd] {
        if (auto f = self->onReachEnd) f(atEnd);
    });
}

void AnimationTimeline::record(const std::function<void()>& changes, double delay,
                               const TimingFunction& curve, std::optional<SpringTiming> spring,
                               bool directChangesAnimate) {
    AnimationContext context;
    // The animation fills what the delay leaves, 0.7 of 1 after a delay of 0.3, and keeps a tiny
    // length when nothing is left.
    context.duration = std::max(1e-3, duration_ - delay);
    context.delay = delay;
    context.curve = curve;
    context.spring = spring;
    context.allowUserInteraction = true;
    context.timelineOnly = !directChangesAnimate;
    context.timeSource = shared_from_this();
    context.recorded = [this](Layer& layer, std::string_view keyPath, const AnimatableValue& from,
                              const AnimatableValue& to) {
        for (auto& c : changes_) {
            if (c.layer.lock().get() == &layer && c.keyPath == keyPath) {
                // A repeated change to the same property moves only its end, so before stays the
                // value from ahead of the first change.
                c.after = to;
                return;
            }
        }
        changes_.push_back({layer.weak_from_this(), std::string(keyPath), from, to});
    };
    AnimationContext::Scope scope(context);
    if (changes) changes();
    // Comes after the block so that newly recorded layers are included.
    rewatch();
}

void AnimationTimeline::settle(Settle where, bool forget) {
    // Read every value on screen first: removing one animation must not move another's reading.
    std::vector<AnimatableValue> current;
    for (auto& c : changes_) {
        auto l = c.layer.lock();
        // A layer that is gone still takes a slot, which keeps the indexes in step with changes_.
        current.push_back(l ? l->presentation().value(c.keyPath) : AnimatableValue{});
    }
    AnimationContext still;
    // Without this, a settle inside an animation block would turn the values set below into new
    // animations.
    still.animationsDisabled = true;
    AnimationContext::Scope scope(still);
    for (size_t i = 0; i < changes_.size(); ++i) {
        auto& c = changes_[i];
        auto l = c.layer.lock();
        if (!l) continue;
        l->removeAnimationForKey(c.keyPath);
        switch (where) {
            case Settle::Start:
                l->setValue(c.keyPath, c.before);
                break;
            case Settle::End:
                l->setValue(c.keyPath, c.after);
                break;
            case Settle::Current:
                l->setValue(c.keyPath, current[i]);
                break;
        }
    }
    // When kept, the recorded values allow another settle later.
    if (forget) changes_.clear();
}

}  // namespace views
