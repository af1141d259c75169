/*
 * Presents by animating a snapshot while the popup itself waits above it at alpha 0, then swaps
 * the two. The steps are chained through completion blocks, 0.2 s and then 0.15 s, which together
 * make the 0.35 s that transitionDuration reports. Dismissal goes to the inherited fade with the
 * same total.
 */
#include "ui/PopupAnimator.h"

#include "ui/UIImageEffects.h"
#include "views/ImageView.h"
#include "views/TransitionContext.h"
#include "views/View.h"

namespace murvel {

double PopupAnimator::transitionDuration(views::TransitionContext*) {
    return 0.35;
}

void PopupAnimator::animateTransition(views::TransitionContext& context) {
    // The completion blocks run after this method has returned, so they hold a shared reference to
    // the context.
    auto ctx = context.shared_from_this();
    auto container = context.containerView();
    if (isPresentingInstance()) {
        auto to = context.viewControllerForKey(views::TransitionKey::To);
        auto toView = context.viewForKey(views::TransitionKey::To);
        // Taken before the popup's alpha is set to 0 below. Without a view the picture is null and
        // its frame empty, but the animations still run and complete the transition.
        auto picture = toView ? UIImageEffects::takeSnapshotOfView(*toView) : nullptr;
        auto pop = std::make_shared<views::ImageView>(picture);
        pop->setFrame({container->bounds().origin, picture ? picture->size() : gfx::Size{}});
        container->addSubview(pop);
        if (toView) {
            container->addSubview(toView);
            toView->setAlpha(0);
        }
        pop->setAlpha(0);
        pop->setTransform(gfx::AffineTransform::makeScale(0.9, 0.9));
        views::View::animate(
            0.2,
            [pop] {
                pop->setAlpha(1);
                pop->setTransform(gfx::AffineTransform::makeScale(1.05, 1.05));
            },
            [ctx, to, toView, pop](bool) {
                views::View::animate(
                    0.15, [pop] { pop->setTransform(gfx::AffineTransform::identity()); },
                    [ctx, to, toView, pop](bool) {
                        // The real view is shown before the picture is removed, so the popup does
                        // not vanish between the two.
                        if (toView) toView->setAlpha(1);
                        pop->removeFromSuperview();
                        ctx->completeTransition(true);
                        keepPresentation(to.get());
                    });
            });
        return;
    }
    fadeOutFromView(context, 0.35);
}

}  // namespace murvel
