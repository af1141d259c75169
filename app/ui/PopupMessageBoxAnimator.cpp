#include "ui/PopupMessageBoxAnimator.h"

#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "views/TransitionContext.h"
#include "views/View.h"
#include "views/VisualEffectView.h"

namespace murvel {

namespace {

struct Parts {
    std::shared_ptr<views::View> box;
    std::shared_ptr<views::View> faded;
    std::shared_ptr<views::VisualEffectView> blur;
};

Parts partsOf(views::ViewController* controller, const std::shared_ptr<views::View>& view) {
    Parts parts{view, view, nullptr};
    auto* adopter = dynamic_cast<PopupMessageBoxAnimatorProtocol*>(controller);
    if (!adopter) return parts;
    if (auto box = adopter->messageBoxView()) parts.box = box;
    auto fade = adopter->messageBoxFadeView();
    if (auto blur = std::dynamic_pointer_cast<views::VisualEffectView>(fade)) {
        parts.blur = blur;
        parts.faded = parts.box;
    } else if (fade) {
        parts.faded = fade;
    }
    return parts;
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
        Parts parts = partsOf(to.get(), toView);
        if (toView) context.containerView()->addSubview(toView);
        setAlpha(parts.faded, 0);
        setScale(parts.box, 0.9);
        if (parts.blur) parts.blur->setEffect(std::nullopt);
        views::View::animate(
            0.2,
            [parts] {
                setAlpha(parts.faded, 1);
                setScale(parts.box, 1.05);
                if (parts.blur) parts.blur->setEffect(views::BlurEffect{views::BlurEffectStyle::Light});
            },
            [ctx, to, parts](bool) {
                views::View::animate(
                    0.15, [parts] { setScale(parts.box, 1); },
                    [ctx, to](bool) {
                        ctx->completeTransition(true);
                        keepPresentation(to.get());
                    });
            });
        return;
    }
    auto from = context.viewControllerForKey(views::TransitionKey::From);
    auto fromView = context.viewForKey(views::TransitionKey::From);
    Parts parts = partsOf(from.get(), fromView);
    views::View::animate(
        0.35,
        [parts] {
            setAlpha(parts.faded, 0);
            if (parts.blur) parts.blur->setEffect(std::nullopt);
        },
        [ctx, fromView](bool) {
            ctx->completeTransition(true);
            if (fromView) fromView->removeFromSuperview();
        });
}

}  // namespace murvel
