/*
 * Presents a sheet that springs up from the bottom over a blurred snapshot of the screen it
 * covers, and lets a downward drag dismiss it. The controller is its own transitioning delegate
 * and animator, and animateTransition picks the direction. A drag creates the interaction
 * controller, starts the dismissal, feeds it progress and finally finishes or cancels it. The
 * blurred background is kept from presentation to dismissal, because both animations need it.
 */
#include "ui/ModalHalfSlideViewController.h"

#include "base/SharedSelf.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"
#include "views/PanGestureRecognizer.h"
#include "views/PercentDrivenInteractiveTransition.h"
#include "views/TimingFunction.h"
#include "views/TransitionContext.h"
#include "views/View.h"

namespace murvel {

void ModalHalfSlideViewController::awakeFromNib() {
    PortraitBaseViewController::awakeFromNib();
    swipeToCloseEnabled_ = true;
    setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    setTransitioningDelegate(base::strongSelf(this));
    // The view owns the recognizer and the controller owns the view, so a strong capture would
    // form a cycle.
    auto weak = base::weakSelf(this);
    view()->addGestureRecognizer(
        std::make_shared<views::PanGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto s = weak.lock()) static_cast<ModalHalfSlideViewController*>(s.get())->panningGesture(g);
        }));
}

std::shared_ptr<views::AnimatedTransitioning> ModalHalfSlideViewController::animationControllerForPresented(
    views::ViewController&, views::ViewController&, views::ViewController&) {
    return base::strongSelf(this);
}

std::shared_ptr<views::AnimatedTransitioning> ModalHalfSlideViewController::animationControllerForDismissed(
    views::ViewController&) {
    return base::strongSelf(this);
}

std::shared_ptr<views::InteractiveTransitioning>
ModalHalfSlideViewController::interactionControllerForDismissal(
    const std::shared_ptr<views::AnimatedTransitioning>&) {
    // Null unless a drag is under way, in which case the dismissal simply plays by itself.
    return interactionController_;
}

double ModalHalfSlideViewController::transitionDuration(views::TransitionContext*) {
    return 0.6;
}

void ModalHalfSlideViewController::animateTransition(views::TransitionContext& context) {
    auto to = context.viewControllerForKey(views::TransitionKey::To);
    // The destination tells the direction: the sheet itself when presenting, the controller
    // beneath it when dismissing.
    if (dynamic_cast<ModalHalfSlideViewController*>(to.get())) {
        present(context);
    } else {
        dismissSheet(context);
    }
}

void ModalHalfSlideViewController::present(views::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto container = context.containerView();
    auto covered = context.viewForKey(views::TransitionKey::From);
    // The context may give no view for the covered side, so the controller's own view stands in.
    if (!covered) {
        if (auto from = context.viewControllerForKey(views::TransitionKey::From)) covered = from->view();
    }
    // Taken before the background and sheet enter the container, so neither can appear in the
    // picture.
    auto picture = covered ? UIImageEffects::takeSnapshotOfView(*covered) : nullptr;
    auto blurred = picture ? UIImageEffects::imageByApplyingBlurToImage(
                                 picture, 10, gfx::Color::black().withAlpha(0.2), 1, nullptr)
                           : nullptr;
    backgroundImageView_ = std::make_shared<views::ImageView>(blurred);
    auto background = backgroundImageView_;
    background->setAlpha(0);
    container->insertSubview(background, 0);

    auto toView = context.viewForKey(views::TransitionKey::To);
    if (toView) {
        // Starts the sheet one full height lower, out of sight, before it is added; the spring
        // then brings it back to the identity transform.
        toView->setTransform(gfx::AffineTransform::makeTranslation(0, toView->frame().height()));
        container->addSubview(toView);
    }
    auto to = context.viewControllerForKey(views::TransitionKey::To);
    // Captured by the completion block, which keeps the controller alive until the animation ends.
    auto me = base::strongSelf(this);
    views::View::animateWithSpring(
        0.6, 0, 0.7, 0.6, views::AnimationOption::None,
        [toView, background] {
            if (toView) toView->setTransform(gfx::AffineTransform::identity());
            background->setAlpha(1);
        },
        [ctx, to, me](bool) {
            ctx->completeTransition(!ctx->transitionWasCancelled());
            if (to) {
                to->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
                to->setTransitioningDelegate(std::shared_ptr<views::TransitioningDelegate>(me, me.get()));
            }
        });
}

void ModalHalfSlideViewController::dismissSheet(views::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto fromView = context.viewForKey(views::TransitionKey::From);
    auto background = backgroundImageView_;
    auto me = base::strongSelf(this);
    views::View::animate(
        0.3, 0.1, views::AnimationOption::CurveLinear,
        [fromView, background] {
            if (background) background->setAlpha(0);
            if (fromView)
                fromView->setTransform(gfx::AffineTransform::makeTranslation(0, fromView->frame().height()));
        },
        [ctx, fromView, background, me](bool) {
            // Read before completeTransition, so the cleanup depends on the result of this
            // transition.
            bool finished = !ctx->transitionWasCancelled();
            ctx->completeTransition(finished);
            // After a cancelled drag the sheet stays on screen and needs its background for the
            // next attempt, so nothing is removed.
            if (!finished) return;
            if (fromView) fromView->removeFromSuperview();
            if (background) background->removeFromSuperview();
            me->backgroundImageView_.reset();
        });
}

bool ModalHalfSlideViewController::releaseFinishesDismissal(double v, double p) {
    // Speed is checked first, then distance, then direction. A flick at 1200 finishes even at
    // progress 0.02; 500 at 0.05 does not. At 0.4 a slow upward -50 still finishes, while -300 at
    // 0.6 returns the sheet.
    if (v > 1000) return true;
    if (p < 0.1) return false;
    return v >= -100;
}

void ModalHalfSlideViewController::panningGesture(views::GestureRecognizer& recognizer) {
    if (!swipeToCloseEnabled_) return;
    auto* pan = dynamic_cast<views::PanGestureRecognizer*>(&recognizer);
    if (!pan) return;
    auto progress = [&] {
        double height = view()->bounds().height();
        // The drag as a fraction of the height: 142 points on a 568 point view give 0.25. An
        // upward drag is negative, and a view without height yields 0.
        return height > 0 ? pan->translationInView(view().get()).y / height : 0.0;
    };
    switch (pan->state()) {
        case views::GestureState::Began:
            // Must exist before dismiss is called, since the dismissal asks
            // interactionControllerForDismissal for it; otherwise the sheet would close without
            // following the finger.
            interactionController_ = std::make_shared<views::PercentDrivenInteractiveTransition>();
            interactionController_->timingCurve = views::TimingFunction::easeInEaseOut();
            dismiss(true, [] {});
            break;
        case views::GestureState::Changed:
            if (interactionController_) interactionController_->updateInteractiveTransition(progress());
            break;
        case views::GestureState::Ended: {
            auto panView = pan->view();
            auto reference = panView ? panView->superview() : nullptr;
            // Measured in the superview, which does not move with the sliding sheet.
            double v = pan->velocityInView(reference.get()).y;
            if (interactionController_) {
                if (releaseFinishesDismissal(v, progress())) {
                    interactionController_->finishInteractiveTransition();
                } else {
                    interactionController_->cancelInteractiveTransition();
                }
            }
            // Cleared so that a later dismissal from code is not taken for a drag and left waiting
            // for progress.
            interactionController_.reset();
            break;
        }
        default:
            // An interrupted gesture never reaches Ended, so the dismissal is cancelled here and
            // the sheet does not stay halfway.
            if (interactionController_) interactionController_->cancelInteractiveTransition();
            interactionController_.reset();
            break;
    }
}

}  // namespace murvel
