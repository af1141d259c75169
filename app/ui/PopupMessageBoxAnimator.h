// Presents a message box: its background fades in (or its blur comes in) while the box pops (0.9 -> 1.05 ->
// 1); dismisses it by fading the background out. 0.35 s each way. The pieces come from
// PopupMessageBoxAnimatorProtocol when the controller adopts it.
#pragma once

#include "ui/TransitionAnimatorPair.h"

namespace murvel {

class PopupMessageBoxAnimator : public TransitionAnimatorPair<PopupMessageBoxAnimator> {
public:
    double transitionDuration(views::TransitionContext* context) override;
    void animateTransition(views::TransitionContext& context) override;
};

}  // namespace murvel
