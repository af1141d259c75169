// Drives a transition's animator from a gesture: the animations it starts are held at the percentage the
// gesture reports (update), then run on to the end (finish) or back to the start (cancel), where the
// model values are put back and the animator's completion reports the cancel.
#pragma once

#include <memory>
#include <optional>

#include "views/TimingFunction.h"
#include "views/ViewControllerTransitioning.h"

namespace views {

class AnimationTimeline;
class TransitionContext;

class PercentDrivenInteractiveTransition
    : public InteractiveTransitioning,
      public std::enable_shared_from_this<PercentDrivenInteractiveTransition> {
public:
    void startInteractiveTransition(TransitionContext& context) override;
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    double percentComplete() const;
    double duration() const;
    double completionSpeed = 1;
    std::optional<TimingFunction> timingCurve;
    bool wantsInteractiveStart = true;

private:
    std::weak_ptr<TransitionContext> context_;
    std::shared_ptr<AnimationTimeline> timeline_;
    double pendingPercent_ = 0;
    enum class Outcome { None, Finish, Cancel } pendingOutcome_ = Outcome::None;
};

}  // namespace views
