// The transition context of an animated child replacement in a reveal container: the slot view is the
// container, both controllers are named, neither view is handed out, every frame is the slot view's bounds,
// and completing the transition runs the container's completion, whatever the outcome.
#pragma once

#include <functional>
#include <memory>

#include "views/TransitionContext.h"

namespace murvel {

class KpRevealViewController;

class KpContextTransitionObject : public views::TransitionContext {
public:
    KpContextTransitionObject(std::weak_ptr<KpRevealViewController> revealController,
                              std::shared_ptr<views::View> containerView,
                              std::shared_ptr<views::ViewController> from,
                              std::shared_ptr<views::ViewController> to, std::function<void()> completion);

    std::shared_ptr<KpRevealViewController> revealController() const { return revealController_.lock(); }

private:
    std::weak_ptr<KpRevealViewController> revealController_;
};

}  // namespace murvel
