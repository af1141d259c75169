// The reveal container's child replacement when its delegate brings no animation: a cross-dissolve from the
// old child's view to the new one, or, without an old child, the new view fading in with an ease-out curve.
#pragma once

#include "views/ViewControllerTransitioning.h"

namespace murvel {

class KpDefaultAnimationController : public views::AnimatedTransitioning {
public:
    explicit KpDefaultAnimationController(double duration) : duration_(duration) {}
    double transitionDuration(views::TransitionContext*) override { return duration_; }
    void animateTransition(views::TransitionContext& context) override;

private:
    double duration_;
};

}  // namespace murvel
