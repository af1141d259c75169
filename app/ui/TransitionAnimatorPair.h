// The two process-wide instances of a presentation animator class: the presenting one and the dismissing
// one, made together on first use. An instance knows its direction only by identity, and either instance
// hands out the right one for a presentation or a dismissal. Main thread only.
#pragma once

#include <memory>
#include <utility>

#include "views/TransitionContext.h"
#include "views/View.h"
#include "views/ViewController.h"
#include "views/ViewControllerTransitioning.h"

namespace murvel {

template <class Derived>
class TransitionAnimatorPair : public views::AnimatedTransitioning, public views::TransitioningDelegate {
public:
    // The presenting instance.
    static std::shared_ptr<Derived> getSingletonInstance() {
        auto& p = instances();
        if (!p.first) {
            p.first = std::make_shared<Derived>();
            p.second = std::make_shared<Derived>();
        }
        return p.first;
    }
    static std::shared_ptr<Derived> dismissingInstance() {
        getSingletonInstance();
        return instances().second;
    }
    bool isPresentingInstance() const { return this == instances().first.get(); }

    std::shared_ptr<views::AnimatedTransitioning> animationControllerForPresented(
        views::ViewController&, views::ViewController&, views::ViewController&) override {
        return getSingletonInstance();
    }
    std::shared_ptr<views::AnimatedTransitioning> animationControllerForDismissed(
        views::ViewController&) override {
        return dismissingInstance();
    }

protected:
    // After a presentation: the presented controller is dismissed by this class too.
    static void keepPresentation(views::ViewController* presented) {
        if (!presented) return;
        presented->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
        presented->setTransitioningDelegate(getSingletonInstance());
    }

    // A dismissal that fades the presented view out in `duration` and then takes it away.
    static void fadeOutFromView(views::TransitionContext& context, double duration) {
        auto ctx = context.shared_from_this();
        auto fromView = context.viewForKey(views::TransitionKey::From);
        views::View::animate(
            duration,
            [fromView] {
                if (fromView) fromView->setAlpha(0);
            },
            [ctx, fromView](bool) {
                ctx->completeTransition(true);
                if (fromView) fromView->removeFromSuperview();
            });
    }

private:
    static std::pair<std::shared_ptr<Derived>, std::shared_ptr<Derived>>& instances() {
        static std::pair<std::shared_ptr<Derived>, std::shared_ptr<Derived>> pair;
        return pair;
    }
};

}  // namespace murvel
