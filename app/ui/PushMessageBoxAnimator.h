// Moves between the steps of a PopupNavigationController: the new box pushes the old one sideways with a
// small squash and an overshoot (bounce left for a push, right for a pop), or the box turns edge-on and the
// new one turns in, or the old step fades. The steps choose (PushMessageBoxViewController's
// transitionTypeForAction). 0.5 s in every case.
#pragma once

#include <functional>
#include <memory>

#include "ui/TransitionAnimatorPair.h"
#include "views/NavigationController.h"

namespace views {
class View;
}

namespace murvel {

class PushMessageBoxAnimator : public TransitionAnimatorPair<PushMessageBoxAnimator>,
                               public views::NavigationControllerDelegate {
public:
    using Completion = std::function<void()>;

    // The push instance for a push, the pop instance for a pop, none otherwise.
    std::shared_ptr<views::AnimatedTransitioning> animationControllerForOperation(
        views::NavigationController&, views::NavigationOperation operation, views::ViewController& from,
        views::ViewController& to) override;
    bool isPushInstance() const { return isPresentingInstance(); }

    double transitionDuration(views::TransitionContext* context) override;
    void animateTransition(views::TransitionContext& context) override;

    void animateBounceLeftContainer(const std::shared_ptr<views::View>& container,
                                    views::ViewController& from, views::ViewController& to,
                                    Completion completion);
    void animateBounceRightContainer(const std::shared_ptr<views::View>& container,
                                     views::ViewController& from, views::ViewController& to,
                                     Completion completion);
    void animateZRotateContainer(const std::shared_ptr<views::View>& container, views::ViewController& from,
                                 views::ViewController& to, Completion completion);
    void animateFadeOutContainer(const std::shared_ptr<views::View>& container, views::ViewController& from,
                                 views::ViewController& to, Completion completion);
    // Reports the transition as completed; the pop instance also takes the from-view away.
    void cleanupTransition(views::TransitionContext& context, const std::shared_ptr<views::View>& fromView,
                           views::ViewController& to);

private:
    void animateBounce(const std::shared_ptr<views::View>& container, views::ViewController& from,
                       views::ViewController& to, bool leftwards, Completion completion);
};

}  // namespace murvel
