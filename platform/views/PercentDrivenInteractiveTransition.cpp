/*
 * Runs an animator's animations on a time line whose position the gesture sets. A percentage or an
 * outcome may arrive before the transition starts; it is kept, and startInteractiveTransition
 * applies it once the time line exists. From then on updates hold the time line in place, and
 * finish or cancel lets it run forwards or backwards at completionSpeed.
 */
#include "views/PercentDrivenInteractiveTransition.h"

#include <algorithm>

#include "views/AnimationTimeline.h"
#include "views/TransitionContext.h"

namespace views {

void PercentDrivenInteractiveTransition::startInteractiveTransition(TransitionContext& context) {
    context_ = context.weak_from_this();
    auto animator = context.animator();
    double duration = animator ? animator->transitionDuration(&context) : 0.25;
    timeline_ = std::make_shared<AnimationTimeline>(duration);
    timeline_->hold(pendingPercent_);
    // The callback is stored in the time line itself, so a strong pointer here would keep it alive
    // for good.
    auto weakTimeline = std::weak_ptr<AnimationTimeline>(timeline_);
    timeline_->onReachEnd = [weakTimeline](bool atEnd) {
        auto t = weakTimeline.lock();
        if (!t) return;
        // Called off: the model goes back to where it was; the animator's completions see the cancel.
        t->settle(atEnd ? AnimationTimeline::Settle::End : AnimationTimeline::Settle::Start);
    };
    if (animator) {
        // Each block the animator runs measures its own delay and duration on the time line.
        timeline_->record([&] { animator->animateTransition(context); }, 0,
                          timingCurve.value_or(TimingFunction::linear()), std::nullopt, false);
    }
    // Replayed last, when the animations are recorded and there is something to run.
    if (pendingOutcome_ == Outcome::Finish) finishInteractiveTransition();
    if (pendingOutcome_ == Outcome::Cancel) cancelInteractiveTransition();
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percent) {
    percent = std::clamp(percent, 0.0, 1.0);
    // Kept even while the time line exists; before the start it is also what percentComplete
    // answers.
    pendingPercent_ = percent;
    if (auto c = context_.lock()) c->updateInteractiveTransition(percent);
    if (timeline_) timeline_->hold(percent);
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    auto c = context_.lock();
    if (!timeline_ || !c) {
        pendingOutcome_ = Outcome::Finish;
        return;
    }
    c->finishInteractiveTransition();
    timeline_->run(false, completionSpeed);
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    auto c = context_.lock();
    if (!timeline_ || !c) {
        pendingOutcome_ = Outcome::Cancel;
        return;
    }
    // The context hears of the outcome before the time line runs, so that it is already known when
    // the animations complete.
    c->cancelInteractiveTransition();
    timeline_->run(true, completionSpeed);
}

double PercentDrivenInteractiveTransition::percentComplete() const {
    // Follows the time line after the start, so it goes on changing while a finish or cancel runs
    // out.
    return timeline_ ? timeline_->fraction() : pendingPercent_;
}

double PercentDrivenInteractiveTransition::duration() const {
    return timeline_ ? timeline_->duration() : 0;
}

}  // namespace views
