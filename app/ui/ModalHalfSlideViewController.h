// Base of sheets that slide up from the bottom over a blurred, darkened picture of the screen they cover.
// It is its own presentation animator and transitioning delegate; dragging the sheet down drives the
// closing animation, and the release decides whether it finishes or springs back.
#pragma once

#include <memory>

#include "ui/PortraitBaseViewController.h"
#include "views/ViewControllerTransitioning.h"

namespace views {
class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class PercentDrivenInteractiveTransition;
}  // namespace views

namespace murvel {

class ModalHalfSlideViewController : public PortraitBaseViewController,
                                     public views::TransitioningDelegate,
                                     public views::AnimatedTransitioning {
public:
    bool swipeToCloseEnabled() const { return swipeToCloseEnabled_; }
    void setSwipeToCloseEnabled(bool enabled) { swipeToCloseEnabled_ = enabled; }
    void enableSwipeToClose(bool enabled) { swipeToCloseEnabled_ = enabled; }
    const std::shared_ptr<views::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<views::PercentDrivenInteractiveTransition>& interactionController() const {
        return interactionController_;
    }

    void awakeFromNib() override;

    // Transitioning delegate: the controller animates its own presentation and dismissal.
    std::shared_ptr<views::AnimatedTransitioning> animationControllerForPresented(
        views::ViewController&, views::ViewController&, views::ViewController&) override;
    std::shared_ptr<views::AnimatedTransitioning> animationControllerForDismissed(
        views::ViewController&) override;
    std::shared_ptr<views::InteractiveTransitioning> interactionControllerForDismissal(
        const std::shared_ptr<views::AnimatedTransitioning>& animator) override;

    double transitionDuration(views::TransitionContext* context) override;
    void animateTransition(views::TransitionContext& context) override;

    // The drag-down's action.
    void panningGesture(views::GestureRecognizer& recognizer);
    // Whether a released drag closes the sheet: velocity (points per second, downwards positive) and
    // progress (the drag as a fraction of the view's height).
    static bool releaseFinishesDismissal(double verticalVelocity, double progress);

private:
    void present(views::TransitionContext& context);
    void dismissSheet(views::TransitionContext& context);

    bool swipeToCloseEnabled_ = false;
    std::shared_ptr<views::ImageView> backgroundImageView_;
    std::shared_ptr<views::PercentDrivenInteractiveTransition> interactionController_;
};

}  // namespace murvel
