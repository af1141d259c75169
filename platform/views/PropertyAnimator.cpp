/*
 * Collects animation blocks until the animator becomes active, then records them on a timeline of
 * its own and drives that with run and hold. A natural end comes back through reachedEnd and leads
 * to Inactive, while stopAnimation(false) parks the animator in Stopped until finishAnimation
 * picks the final position. A start counter is shared by starting, pausing and stopping, so that a
 * delayed start can tell it has been overtaken.
 */
#include "views/PropertyAnimator.h"

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "views/AnimationTimeline.h"

namespace views {

namespace {
TimingFunction curveOf(AnimationCurve curve) {
    switch (curve) {
        case AnimationCurve::EaseIn:
            return TimingFunction::easeIn();
        case AnimationCurve::EaseOut:
            return TimingFunction::easeOut();
        case AnimationCurve::Linear:
            return TimingFunction::linear();
        default:
            return TimingFunction::easeInEaseOut();
    }
}
}  // namespace

std::shared_ptr<PropertyAnimator> PropertyAnimator::create(double duration, AnimationCurve curve,
                                                           std::function<void()> animations) {
    return create(duration, curveOf(curve), std::move(animations));
}

std::shared_ptr<PropertyAnimator> PropertyAnimator::create(double duration, const TimingFunction& curve,
                                                           std::function<void()> animations) {
    auto a = std::make_shared<PropertyAnimator>(duration, curve, std::nullopt);
    if (animations) a->addAnimations(std::move(animations));
    return a;
}

std::shared_ptr<PropertyAnimator> PropertyAnimator::createWithSpring(double duration, double dampingRatio,
                                                                     std::function<void()> animations) {
    auto a = std::make_shared<PropertyAnimator>(duration, TimingFunction::linear(),
                                                SpringTiming::forDuration(duration, dampingRatio, 0));
    if (animations) a->addAnimations(std::move(animations));
    return a;
}

std::shared_ptr<PropertyAnimator> PropertyAnimator::runningPropertyAnimator(
    double duration, double delay, AnimationOptions options, std::function<void()> animations,
    std::function<void(AnimatingPosition)> completion) {
    static const AnimationCurve curves[] = {AnimationCurve::EaseInOut, AnimationCurve::EaseIn,
                                            AnimationCurve::EaseOut, AnimationCurve::Linear};
    // Bits 16 and 17 choose the curve: 2 << 16 shifts down to 2, which is EaseOut. The mask keeps
    // the index within the four entries, so the order of the table matters.
    auto a = create(duration, curves[(options >> 16) & 3], std::move(animations));
    if (completion) a->addCompletion(std::move(completion));
    a->startAnimation(delay);
    return a;
}

PropertyAnimator::PropertyAnimator(double duration, const TimingFunction& curve,
                                   std::optional<SpringTiming> spring)
    : duration_(duration), curve_(curve), spring_(spring) {}

// Anyone still holding the timeline can no longer call back into the destroyed animator.
PropertyAnimator::~PropertyAnimator() {
    if (timeline_) timeline_->onReachEnd = nullptr;
}

// An active animator records the block at once; otherwise it waits for activate. With a duration
// of 2 s, a factor of 0.25 delays the block by 0.5 s.
void PropertyAnimator::addAnimations(std::function<void()> animations, double delayFactor) {
    if (!animations) return;
    if (state_ == AnimatingState::Active && timeline_) {
        timeline_->record(animations, delayFactor * duration_, curve_, spring_);
    } else {
        pending_.emplace_back(std::move(animations), delayFactor);
    }
}

void PropertyAnimator::addCompletion(std::function<void(AnimatingPosition)> completion) {
    if (completion) completions_.push_back(std::move(completion));
}

void PropertyAnimator::activate() {
    if (state_ == AnimatingState::Active) return;
    state_ = AnimatingState::Active;
    timeline_ = std::make_shared<AnimationTimeline>(duration_);
    // The animator owns the timeline and the timeline owns this callback, so a strong pointer here
    // would keep both alive for good.
    auto weak = base::weakSelf(this);
    timeline_->onReachEnd = [weak](bool atEnd) {
        if (auto self = weak.lock()) self->reachedEnd(atEnd);
    };
    timeline_->hold(reversed_ ? 1 : 0);
    // The list is emptied before any block runs. A block that itself calls addAnimations finds the
    // state Active and records directly, leaving the vector being walked unchanged.
    auto blocks = std::move(pending_);
    pending_.clear();
    for (auto& [block, delayFactor] : blocks)
        timeline_->record(block, delayFactor * duration_, curve_, spring_);
}

// Also resumes a paused animator, as activate does nothing when already active. Raising the
// counter makes an earlier delayed start void.
void PropertyAnimator::startAnimation() {
    if (state_ == AnimatingState::Stopped) return;
    activate();
    ++startToken_;
    timeline_->run(reversed_);
}

void PropertyAnimator::startAnimation(double afterDelay) {
    if (afterDelay <= 0) {
        startAnimation();
        return;
    }
    // The blocks are recorded now and not after the delay; only the run of the timeline waits.
    activate();
    // A later start, pause or stop raises the counter, so the queued call no longer matches. For
    // example, it holds 1, pauseAnimation makes the counter 2, and the timeline stays held.
    unsigned long token = ++startToken_;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(afterDelay, [weak, token] {
        auto self = weak.lock();
        if (self && self->startToken_ == token && self->state_ == AnimatingState::Active)
            self->timeline_->run(self->reversed_);
    });
}

// On an inactive animator this records the blocks and holds them at the starting end, ready for
// scrubbing.
void PropertyAnimator::pauseAnimation() {
    if (state_ == AnimatingState::Stopped) return;
    activate();
    ++startToken_;
    timeline_->hold(timeline_->fraction());
}

void PropertyAnimator::continueAnimation(double durationFactor) {
    if (state_ != AnimatingState::Active) return;
    // The timeline takes the inverse of the factor: 2, for twice the time, becomes 0.5. Zero or a
    // negative factor counts as 1.
    timeline_->run(reversed_, durationFactor > 0 ? 1.0 / durationFactor : 1);
}

double PropertyAnimator::fractionComplete() const {
    return timeline_ ? timeline_->fraction() : 0;
}

void PropertyAnimator::setFractionComplete(double fraction) {
    if (state_ == AnimatingState::Stopped) return;
    activate();
    // A running timeline is held at the new fraction and then run on from there; a paused one just
    // stays held.
    if (timeline_->isRunning()) {
        timeline_->hold(fraction);
        timeline_->run(reversed_);
    } else {
        timeline_->hold(fraction);
    }
}

// A running timeline turns round at once. Otherwise only the flag changes, and the next run reads
// it.
void PropertyAnimator::setReversed(bool reversed) {
    if (reversed_ == reversed) return;
    reversed_ = reversed;
    if (timeline_ && timeline_->isRunning()) timeline_->run(reversed_);
}

bool PropertyAnimator::isRunning() const {
    return timeline_ && timeline_->isRunning() && state_ == AnimatingState::Active;
}

void PropertyAnimator::reachedEnd(bool atEnd) {
    if (state_ != AnimatingState::Active) return;
    // Here the animator stays Active and its completions wait, so it can still be reversed or
    // scrubbed.
    if (pausesOnCompletion) {
        timeline_->hold(atEnd ? 1 : 0);
        return;
    }
    timeline_->settle(atEnd ? AnimationTimeline::Settle::End : AnimationTimeline::Settle::Start);
    complete(atEnd ? AnimatingPosition::End : AnimatingPosition::Start);
}

void PropertyAnimator::stopAnimation(bool withoutFinishing) {
    if (state_ != AnimatingState::Active) return;
    ++startToken_;
    timeline_->hold(timeline_->fraction());
    timeline_->settle(AnimationTimeline::Settle::Current, withoutFinishing);
    // Without finishing, the timeline and the completions are dropped. Otherwise the timeline is
    // kept, because finishAnimation may still settle it at either end.
    if (withoutFinishing) {
        state_ = AnimatingState::Inactive;
        timeline_->onReachEnd = nullptr;
        timeline_.reset();
        completions_.clear();
    } else {
        state_ = AnimatingState::Stopped;
    }
}

// Current needs no settling here, since stopAnimation has already settled the timeline there.
void PropertyAnimator::finishAnimation(AnimatingPosition position) {
    if (state_ != AnimatingState::Stopped) return;
    if (position == AnimatingPosition::Start) timeline_->settle(AnimationTimeline::Settle::Start);
    if (position == AnimatingPosition::End) timeline_->settle(AnimationTimeline::Settle::End);
    complete(position);
}

void PropertyAnimator::complete(AnimatingPosition position) {
    state_ = AnimatingState::Inactive;
    if (timeline_) timeline_->onReachEnd = nullptr;
    // A completion may release the last outside pointer to the animator, so this one keeps it
    // alive through the loop. The completions are moved out first, so one that adds another does
    // not disturb the iteration.
    auto keep = shared_from_this();
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& c : completions) c(position);
}

}  // namespace views
