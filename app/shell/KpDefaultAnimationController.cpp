/*
 * Animates a child replacement by opacity and never adds the new view, which has to be in the
 * container already to be seen. Whichever children are present, each path ends by completing the
 * context, either from the animation's completion or, with no child at all, at once.
 */
#include "shell/KpDefaultAnimationController.h"

#include "views/TransitionContext.h"
#include "views/View.h"
#include "views/ViewController.h"

namespace murvel {

void KpDefaultAnimationController::animateTransition(views::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto from = context.viewControllerForKey(views::TransitionKey::From);
    auto to = context.viewControllerForKey(views::TransitionKey::To);
    // Holding the context by shared pointer keeps it alive until the animation has ended.
    auto done = [ctx](bool finished) { ctx->completeTransition(finished); };
    if (from) {
        // A cross-dissolve: the old view fades out over the new one, and leaves when it is done.
        auto fromView = from->view();
        auto toView = to ? to->view() : nullptr;
        // Both children share one view, so fading it out and removing it would take the new
        // content away; the empty transition only leads to the completion.
        if (fromView == toView) {
            views::View::transition(
                context.containerView(), duration_, views::AnimationOption::TransitionCrossDissolve, [] {},
                done);
            return;
        }
        // Remembered because the fade changes them: a new view set to 0.8 ends at 0.8, not 1.
        double fromAlpha = fromView->alpha();
        double toAlpha = toView ? toView->alpha() : 1;
        if (toView) toView->setAlpha(0);
        views::View::transition(
            context.containerView(), duration_, views::AnimationOption::TransitionCrossDissolve | (1u << 9),
            [fromView, toView, toAlpha] {
                fromView->setAlpha(0);
                if (toView) toView->setAlpha(toAlpha);
            },
            [fromView, fromAlpha, done](bool finished) {
                // Removed first, so that giving the old view its opacity back doesn't make it
                // reappear.
                fromView->removeFromSuperview();
                fromView->setAlpha(fromAlpha);
                done(finished);
            });
        return;
    }
    if (!to) {
        done(true);
        return;
    }
    auto toView = to->view();
    double alpha = toView->alpha();
    toView->setAlpha(0);
    views::View::animate(
        duration_, 0, views::AnimationOption::CurveEaseOut, [toView, alpha] { toView->setAlpha(alpha); },
        done);
}

}  // namespace murvel
