// Base of every popup, message box and full-screen viewer: the person can take hold of the content and
// fling it away vertically to close the screen; a slower release springs back. A picture of the content (the
// snapshot) is dragged while the real view is hidden, and the background (the fade view) fades, or loses its
// blur, as the snapshot moves away.
//
// Subclasses name the views: swipeToCloseFadeView() once when the view loads (nil: no swipe-to-close at
// all) and swipeToCloseSwipeView() at the start of every drag (nil: that drag does nothing).
#pragma once

#include <memory>

#include "gfx/Geometry.h"
#include "ui/PortraitBaseViewController.h"

namespace views {
class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class PropertyAnimator;
class View;
class VisualEffectView;
}  // namespace views

namespace murvel {

class SwipeToCloseViewController : public PortraitBaseViewController {
public:
    // A release faster than this (points per second, vertically) closes; anything else bounces back.
    static constexpr double kCloseVelocity = 1000;

    bool swipeToCloseEnabled() const { return swipeToCloseEnabled_; }
    void setSwipeToCloseEnabled(bool enabled) { swipeToCloseEnabled_ = enabled; }
    void enableSwipeToClose(bool enabled) { swipeToCloseEnabled_ = enabled; }
    bool panningInProgress() const { return panningInProgress_; }
    gfx::Point panningStartPoint() const { return panningStartPoint_; }
    gfx::Point swipeViewCenter() const { return swipeViewCenter_; }
    std::shared_ptr<views::View> originalFadeView() const { return originalFadeView_.lock(); }
    std::shared_ptr<views::View> fadeView() const { return fadeView_.lock(); }
    std::shared_ptr<views::VisualEffectView> blurView() const { return blurView_.lock(); }
    std::shared_ptr<views::View> originalSwipeView() const { return originalSwipeView_.lock(); }
    const std::shared_ptr<views::ImageView>& clonedSwipeView() const { return clonedSwipeView_; }
    const std::shared_ptr<views::PropertyAnimator>& animator() const { return animator_; }

    // Hooks.
    virtual std::shared_ptr<views::View> swipeToCloseFadeView();
    virtual std::shared_ptr<views::View> swipeToCloseSwipeView();
    // After a closing animation; the base dismisses without animation.
    virtual void swipeToCloseDone();

    void viewDidLoad() override;

    // The pan's action.
    void panGesture(views::GestureRecognizer& recognizer);
    virtual void panningBegan(views::PanGestureRecognizer& pan);
    virtual void panningChanged(views::PanGestureRecognizer& pan);
    virtual void panningEnded(views::PanGestureRecognizer& pan);
    // The release decision with the vertical velocity of the pan in the controller's view.
    void panningEndedWithVelocity(double verticalVelocity);
    virtual void panningEndedInSwipeToClose(double verticalVelocity);
    virtual void panningEndedInBounceBack();

private:
    std::weak_ptr<SwipeToCloseViewController> weakSwipeController();
    void fall(double duration, bool fromIdentity);

    bool swipeToCloseEnabled_ = false;
    bool panningInProgress_ = false;
    gfx::Point panningStartPoint_;
    gfx::Point swipeViewCenter_;
    std::weak_ptr<views::View> originalFadeView_;
    std::weak_ptr<views::View> fadeView_;
    std::weak_ptr<views::VisualEffectView> blurView_;
    std::weak_ptr<views::View> originalSwipeView_;
    std::shared_ptr<views::ImageView> clonedSwipeView_;
    std::shared_ptr<views::PropertyAnimator> animator_;
};

}  // namespace murvel
