/*
 * Fills in the base transition context for a child replacement, with one rectangle for all four
 * frames and a completion that drops the outcome flag.
 */
#include "shell/KpContextTransitionObject.h"

#include "views/View.h"

namespace murvel {

// containerView is copied into the base, not moved like the controllers, because the body still
// reads it.
KpContextTransitionObject::KpContextTransitionObject(std::weak_ptr<KpRevealViewController> revealController,
                                                     std::shared_ptr<views::View> containerView,
                                                     std::shared_ptr<views::ViewController> from,
                                                     std::shared_ptr<views::ViewController> to,
                                                     std::function<void()> completion)
    : views::TransitionContext(containerView, std::move(from), std::move(to), nullptr, nullptr, true,
                               [completion = std::move(completion)](bool) {
                                   if (completion) completion();
                               }),
      revealController_(std::move(revealController)) {
    // Without a container view the frames are all empty.
    gfx::Rect b = containerView ? containerView->bounds() : gfx::Rect{};
    setFrames(b, b, b, b);
}

}  // namespace murvel
