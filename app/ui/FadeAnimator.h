// Cross-fades full-screen overlays (the wait screen) in and out in 0.25 s.
#pragma once

#include "ui/TransitionAnimatorPair.h"

namespace murvel {

class FadeAnimator : public TransitionAnimatorPair<FadeAnimator> {
public:
    double transitionDuration(views::TransitionContext* context) override;
    void animateTransition(views::TransitionContext& context) override;
};

}  // namespace murvel
