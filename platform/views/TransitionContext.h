// What an animator of a presentation, dismissal or navigation works with: the container view, the two
// controllers and their views, their frames before and after, and the call that ends the transition.
// Under the custom presentation style the context gives no view for the controller that stays underneath.
#pragma once

#include <functional>
#include <memory>

#include "gfx/Geometry.h"

namespace views {

class AnimatedTransitioning;
class View;
class ViewController;

enum class TransitionKey { From, To };

class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
public:
    TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                      std::shared_ptr<ViewController> to, std::shared_ptr<View> fromView,
                      std::shared_ptr<View> toView, bool animated,
                      std::function<void(bool completed)> onComplete);

    const std::shared_ptr<View>& containerView() const { return container_; }
    std::shared_ptr<ViewController> viewControllerForKey(TransitionKey key) const {
        return key == TransitionKey::From ? from_ : to_;
    }
    std::shared_ptr<View> viewForKey(TransitionKey key) const {
        return key == TransitionKey::From ? fromView_ : toView_;
    }
    gfx::Rect initialFrameFor(const ViewController* controller) const;
    gfx::Rect finalFrameFor(const ViewController* controller) const;
    void setFrames(gfx::Rect fromInitial, gfx::Rect fromFinal, gfx::Rect toInitial, gfx::Rect toFinal);

    bool isAnimated() const { return animated_; }
    bool isInteractive() const { return interactive_; }
    void setInteractive(bool interactive) { interactive_ = interactive; }
    bool transitionWasCancelled() const { return cancelled_; }

    // Interaction controllers report progress and the outcome here.
    void updateInteractiveTransition(double percent) { percent_ = percent; }
    void finishInteractiveTransition() { cancelled_ = false; }
    void cancelInteractiveTransition() { cancelled_ = true; }
    double percentComplete() const { return percent_; }

    // The animator running this transition (interaction controllers drive it).
    std::shared_ptr<AnimatedTransitioning> animator() const { return animator_.lock(); }
    void setAnimator(const std::shared_ptr<AnimatedTransitioning>& a) { animator_ = a; }

    // Ends the transition (once; later calls do nothing).
    void completeTransition(bool didComplete);
    bool isCompleted() const { return completed_; }

private:
    std::shared_ptr<View> container_;
    std::shared_ptr<ViewController> from_, to_;
    std::shared_ptr<View> fromView_, toView_;
    gfx::Rect fromInitial_, fromFinal_, toInitial_, toFinal_;
    bool animated_;
    bool interactive_ = false;
    bool cancelled_ = false;
    bool completed_ = false;
    double percent_ = 0;
    std::function<void(bool)> onComplete_;
    std::weak_ptr<AnimatedTransitioning> animator_;
};

}  // namespace views
