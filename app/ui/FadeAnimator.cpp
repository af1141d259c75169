/*
 * Fades the incoming view in when this instance is the presenting one, and otherwise passes the
 * context to fadeOutFromView. Both paths run for the same 0.25 s that transitionDuration reports.
 */
#include "ui/FadeAnimator.h"

#include "views/TransitionContext.h"
#include "views/View.h"

namespace murvel {

double FadeAnimator::transitionDuration(views::TransitionContext*) {
    return 0.25;
}

void FadeAnimator::animateTransition(views::TransitionContext& context) {
    if (isPresentingInstance()) {
        auto ctx = context.shared_from_this();
        auto fromView = context.viewForKey(views::TransitionKey::From);
        auto to = context.viewControllerForKey(views::TransitionKey::To);
        auto toView = context.viewForKey(views::TransitionKey::To);
        // The view joins the container fully transparent, so that the animation has a start value
        // of 0 to rise from.
        if (toView) {
            context.containerView()->addSubview(toView);
            toView->setAlpha(0);
        }
        views::View::animate(
            0.25,
            [toView] {
                if (toView) toView->setAlpha(1);
            },
            [ctx, to, fromView](bool) {
                ctx->completeTransition(true);
                if (fromView) fromView->removeFromSuperview();
                keepPresentation(to.get());
            });
        return;
    }
    fadeOutFromView(context, 0.25);
}

}  // namespace murvel
