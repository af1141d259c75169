// Presents a popup by popping a picture of it (0.9 -> 1.05 -> 1 while it fades in) and dismisses it by fading
// it out; 0.35 s each way.
#pragma once

#include "ui/TransitionAnimatorPair.h"

namespace murvel {

class PopupAnimator : public TransitionAnimatorPair<PopupAnimator> {
public:
    double transitionDuration(views::TransitionContext* context) override;
    void animateTransition(views::TransitionContext& context) override;
};

}  // namespace murvel
