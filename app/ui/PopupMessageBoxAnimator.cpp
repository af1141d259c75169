/*
 * Animates a message box using the views its controller exposes, without a snapshot. piecesOf
 * decides what pops, what fades and whether a blur changes, and both directions then work on those
 * pieces. Presenting chains 0.2 s and 0.15 s animations and completes the transition after the
 * second; dismissing is a single 0.35 s fade that leaves the box's scale alone.
 */
#include "ui/PopupMessageBoxAnimator.h"

#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "views/TransitionContext.h"
#include "views/View.h"
#include "views/VisualEffectView.h"

namespace murvel {

namespace {

// The box is scaled and the faded view has its alpha changed; they may be the same view. The blur
// is set only when the background is a visual-effect view. Any of them may be null, which the
// helpers below and the tests on the blur allow for.
struct Pieces {
    std::shared_ptr<views::View> box;
    std::shared_ptr<views::View> faded;
    std::shared_ptr<views::VisualEffectView> blur;
};

// Starts from the whole view in both roles and replaces what the controller supplies. A box B with
// a plain background F gives B popping and F fading; B with a visual-effect view V gives B in both
// roles and V as the blur. A null answer leaves the default for that role.
Pieces piecesOf(views::ViewController* controller, const std::shared_ptr<views::View>& view) {
    Pieces pieces{view, view, nullptr};
    auto* adopter = dynamic_cast<PopupMessageBoxAnimatorProtocol*>(controller);
    if (!adopter) return pieces;
    if (auto box = adopter->messageBoxView()) pieces.box = box;
    auto fade = adopter->messageBoxFadeView();
    if (auto blur = std::dynamic_pointer_cast<views::VisualEffectView>(fade)) {
        pieces.blur = blur;
        // The blur view changes its effect and not its alpha, so the box does the fading; this
        // relies on the box having been settled above.
        pieces.faded = pieces.box;
    } else if (fade) {
        pieces.faded = fade;
    }
    return pieces;
}

void setScale(const std::shared_ptr<views::View>& view, double scale) {
    if (view) view->setTransform(gfx::AffineTransform::makeScale(scale, scale));
}

void setAlpha(const std::shared_ptr<views::View>& view, double alpha) {
    if (view) view->setAlpha(alpha);
}

}  // namespace

double PopupMessageBoxAnimator::transitionDuration(views::TransitionContext*) {
    return 0.35;
}

void PopupMessageBoxAnimator::animateTransition(views::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    if (isPresentingInstance()) {
        auto to = context.viewControllerForKey(views::TransitionKey::To);
        auto toView = context.viewForKey(views::TransitionKey::To);
        Pieces pieces = piecesOf(to.get(), toView);
        if (toView) context.containerView()->addSubview(toView);
        // The starting values are set outside the animation block, so the first animation runs
        // from transparent, 0.9 and no effect.
        setAlpha(pieces.faded, 0);
        setScale(pieces.box, 0.9);
        if (pieces.blur) pieces.blur->setEffect(std::nullopt);
        views::View::animate(
            0.2,
            [pieces] {
                setAlpha(pieces.faded, 1);
                setScale(pieces.box, 1.05);
                if (pieces.blur) pieces.blur->setEffect(views::BlurEffect{views::BlurEffectStyle::Light});
            },
            [ctx, to, pieces](bool) {
                views::View::animate(
                    0.15, [pieces] { setScale(pieces.box, 1); },
                    [ctx, to](bool) {
                        ctx->completeTransition(true);
                        keepPresentation(to.get());
                    });
            });
        return;
    }
    // On dismissal the pieces are asked for again, now from the controller that is leaving.
    auto from = context.viewControllerForKey(views::TransitionKey::From);
    auto fromView = context.viewForKey(views::TransitionKey::From);
    Pieces pieces = piecesOf(from.get(), fromView);
    views::View::animate(
        0.35,
        [pieces] {
            setAlpha(pieces.faded, 0);
            if (pieces.blur) pieces.blur->setEffect(std::nullopt);
        },
        [ctx, fromView](bool) {
            ctx->completeTransition(true);
            if (fromView) fromView->removeFromSuperview();
        });
}

}  // namespace murvel
