/*
 * Turns a pan on the controller's view into a drag of a picture of the content, then either drops
 * the picture off the screen and closes, or springs it back. panGesture() hands each state to a
 * panning method: the start builds the picture and, for a blurred background, an animator; moves
 * update both; the release picks the ending by speed. panningInProgress_ guards the later steps,
 * which rely on the fields filled in by panningBegan(). It is cleared as soon as a bounce begins,
 * but only at the end of a closing fall.
 */
#include "ui/SwipeToCloseViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/SharedSelf.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"
#include "views/PanGestureRecognizer.h"
#include "views/PropertyAnimator.h"
#include "views/View.h"
#include "views/VisualEffectView.h"

namespace murvel {

std::shared_ptr<views::View> SwipeToCloseViewController::swipeToCloseFadeView() {
    return nullptr;
}

std::shared_ptr<views::View> SwipeToCloseViewController::swipeToCloseSwipeView() {
    return nullptr;
}

void SwipeToCloseViewController::swipeToCloseDone() {
    dismiss(false);
}

void SwipeToCloseViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    swipeToCloseEnabled_ = true;
    auto fade = swipeToCloseFadeView();
    originalFadeView_ = fade;
    if (!fade) return;
    auto weak = base::weakSelf(this);
    // Added only when there is a fade view, so without one no drag can ever start from a touch.
    view()->addGestureRecognizer(
        std::make_shared<views::PanGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto self = weak.lock()) static_cast<SwipeToCloseViewController*>(self.get())->panGesture(g);
        }));
}

void SwipeToCloseViewController::panGesture(views::GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<views::PanGestureRecognizer*>(&recognizer);
    if (!pan) return;
    switch (pan->state()) {
        case views::GestureState::Began:
            panningBegan(*pan);
            break;
        case views::GestureState::Changed:
            panningChanged(*pan);
            break;
        case views::GestureState::Ended:
            panningEnded(*pan);
            break;
        case views::GestureState::Cancelled:
        case views::GestureState::Failed:
            // A drag the system called off springs back rather than leaving the content hidden.
            if (panningInProgress_) panningEndedInBounceBack();
            break;
        default:
            break;
    }
}

void SwipeToCloseViewController::panningBegan(views::PanGestureRecognizer& pan) {
    auto swipe = swipeToCloseSwipeView();
    originalSwipeView_ = swipe;
    // Leaving before panningInProgress_ is set makes the moves and the release of a refused drag
    // do nothing.
    if (!swipe || !swipeToCloseEnabled_) return;
    auto original = originalFadeView_.lock();
    fadeView_ = original;
    panningInProgress_ = true;
    swipeViewCenter_ = swipe->center();
    panningStartPoint_ = pan.locationInView(view().get());

    // The frame is taken over without conversion, so the swipe view's parent has to share its
    // coordinates with the view that receives the picture.
    clonedSwipeView_ = std::make_shared<views::ImageView>(swipe->frame());
    clonedSwipeView_->setContentMode(views::ContentMode::ScaleAspectFit);
    // An image view lends its image directly; anything else is rendered, which has to happen
    // before the view is hidden below.
    if (auto* imageView = dynamic_cast<views::ImageView*>(swipe.get())) {
        clonedSwipeView_->setImage(imageView->image());
    } else {
        clonedSwipeView_->setImage(UIImageEffects::takeSnapshotOfView(*swipe));
    }
    // The controller's own view fades: the picture goes above it so that it keeps its opacity.
    auto superview = view()->superview();
    if (original == view() && superview) {
        superview->addSubview(clonedSwipeView_);
    } else {
        view()->addSubview(clonedSwipeView_);
    }
    // When one view is both content and background, it is about to be hidden, so the fading has to
    // act on the picture instead.
    if (original == swipe) fadeView_ = clonedSwipeView_;
    swipe->setHidden(true);

    if (auto blur = std::dynamic_pointer_cast<views::VisualEffectView>(original)) {
        blurView_ = blur;
        std::weak_ptr<views::VisualEffectView> weakBlur = blur;
        // Not started here: panningChanged() sets its fraction by hand, and the release lets it
        // run on or backwards. The weak capture keeps the animator from holding the blur view.
        animator_ = views::PropertyAnimator::create(0.5, views::AnimationCurve::EaseInOut, [weakBlur] {
            if (auto b = weakBlur.lock()) b->setEffect(std::nullopt);
        });
    }
}

void SwipeToCloseViewController::panningChanged(views::PanGestureRecognizer& pan) {
    if (!panningInProgress_ || !clonedSwipeView_) return;
    gfx::Point location = pan.locationInView(view().get());
    double dx = location.x - panningStartPoint_.x, dy = location.y - panningStartPoint_.y;
    // Uses the whole distance from the start point rather than the last step, so rounding does not
    // build up.
    clonedSwipeView_->setCenter({swipeViewCenter_.x + dx, swipeViewCenter_.y + dy});
    auto fade = fadeView_.lock();
    // Only vertical distance counts. Moving 100 points gives 0.25, so a background drops to alpha
    // 0.75; a picture that fades itself needs 300 points for the same. From 400 or 1200 points on,
    // the amount stays at 1.
    double amount = std::min(1.0, std::fabs(dy) / (fade == clonedSwipeView_ ? 1200.0 : 400.0));
    if (animator_) {
        animator_->setFractionComplete(amount);
    } else if (fade) {
        fade->setAlpha(1 - amount);
    }
}

void SwipeToCloseViewController::panningEnded(views::PanGestureRecognizer& pan) {
    if (!panningInProgress_) return;
    panningEndedWithVelocity(pan.velocityInView(view().get()).y);
}

void SwipeToCloseViewController::panningEndedWithVelocity(double verticalVelocity) {
    if (!panningInProgress_) return;
    // Direction does not matter and the limit itself is excluded: -1200 closes, while exactly 1000
    // bounces back.
    if (std::fabs(verticalVelocity) > kCloseVelocity) {
        panningEndedInSwipeToClose(verticalVelocity);
    } else {
        panningEndedInBounceBack();
    }
}

// Gives completion blocks a weak pointer already typed as this class, so they can reach fall() and
// the private flag.
std::weak_ptr<SwipeToCloseViewController> SwipeToCloseViewController::weakSwipeController() {
    return base::strongSelf(this);
}

void SwipeToCloseViewController::fall(double duration, bool fromIdentity) {
    auto weakSelf = weakSwipeController();
    auto snapshot = clonedSwipeView_;
    std::weak_ptr<views::ImageView> weakSnapshot = snapshot;
    auto fade = fadeView_.lock();
    views::View::animate(
        duration,
        [snapshot, fade, fromIdentity] {
            if (fade) fade->setAlpha(0);
            if (!snapshot) return;
            // A downward fling starts from a clean transform; after an upward one the 70-point
            // lift is kept, so the fall continues from there without a jump.
            if (fromIdentity) snapshot->setTransform(gfx::AffineTransform::identity());
            // With a background 800 points high and the picture's centre at 300, the translation
            // is 800 - 300 + 200 = 700 points down.
            double height = fade ? fade->bounds().height() : 0;
            snapshot->setTransform(snapshot->transform()
                                       .translated(0, height - snapshot->center().y + 200)
                                       .scaled(0.3, 0.3)
                                       .rotated(2 * std::numbers::pi / 3));
        },
        [weakSelf, weakSnapshot](bool) {
            // The picture may sit in the superview, outside the controller's view, so it is
            // removed even if the controller has gone.
            if (auto snapshot = weakSnapshot.lock()) snapshot->removeFromSuperview();
            auto self = weakSelf.lock();
            if (!self) return;
            self->panningInProgress_ = false;
            self->swipeToCloseDone();
        });
}

void SwipeToCloseViewController::panningEndedInSwipeToClose(double verticalVelocity) {
    // Plays the blur's removal on from the fraction the drag had reached.
    if (animator_) animator_->startAnimation();
    // Positive y points down, so a downward fling falls at once. An upward one first rises 70
    // points in 0.15 s, and its completion starts the fall.
    if (verticalVelocity > 0) {
        fall(0.5, true);
        return;
    }
    auto snapshot = clonedSwipeView_;
    auto weakSelf = weakSwipeController();
    views::View::animate(
        0.15,
        [snapshot] {
            if (snapshot) snapshot->setTransform(gfx::AffineTransform::identity().translated(0, -70));
        },
        [weakSelf](bool) {
            if (auto self = weakSelf.lock()) self->fall(0.5, false);
        });
}

void SwipeToCloseViewController::panningEndedInBounceBack() {
    panningInProgress_ = false;
    // The closures work on local copies, because a new drag can replace these fields while the
    // spring is still running.
    auto snapshot = clonedSwipeView_;
    auto animator = animator_;
    auto fade = fadeView_.lock();
    auto swipe = originalSwipeView_;
    gfx::Point home = swipeViewCenter_;
    views::View::animateWithSpring(
        0.7, 0, 0.7, 0.6, views::AnimationOption::None,
        [snapshot, animator, fade, home] {
            if (snapshot) snapshot->setCenter(home);
            if (animator) {
                // Runs from the dragged fraction back to the start, which restores the blur.
                animator->setReversed(true);
                animator->startAnimation();
            } else if (fade) {
                fade->setAlpha(1);
            }
        },
        [weakSnapshot = std::weak_ptr<views::ImageView>(snapshot), swipe](bool) {
            // The real view reappears before the picture goes, so the content is not missing in
            // between.
            if (auto s = swipe.lock()) s->setHidden(false);
            if (auto snapshot = weakSnapshot.lock()) snapshot->removeFromSuperview();
        });
}

}  // namespace murvel
