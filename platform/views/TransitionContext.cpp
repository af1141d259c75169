/*
 * Carries the controllers, views and frames of one transition and reports its end once through
 * onComplete_. The frames start from defaults based on the container's bounds, and setFrames
 * replaces all four together.
 */
#include "views/TransitionContext.h"

#include "base/SharedSelf.h"
#include "views/View.h"
#include "views/ViewController.h"

namespace views {

TransitionContext::TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                                     std::shared_ptr<ViewController> to, std::shared_ptr<View> fromView,
                                     std::shared_ptr<View> toView, bool animated,
                                     std::function<void(bool)> onComplete)
    : container_(std::move(container)),
      from_(std::move(from)),
      to_(std::move(to)),
      fromView_(std::move(fromView)),
      toView_(std::move(toView)),
      animated_(animated),
      onComplete_(std::move(onComplete)) {
    gfx::Rect full = container_ ? container_->bounds() : gfx::Rect{};
    // In a 320 by 480 container at the origin, three frames become (0, 0, 320, 480); only the
    // incoming controller's initial frame is zero.
    fromInitial_ = fromFinal_ = toFinal_ = full;
    toInitial_ = gfx::Rect::zero();
}

gfx::Rect TransitionContext::initialFrameFor(const ViewController* c) const {
    // Without the null check, a null c would match a missing from_ controller.
    if (c && c == from_.get()) return fromInitial_;
    if (c && c == to_.get()) return toInitial_;
    return gfx::Rect::zero();
}

gfx::Rect TransitionContext::finalFrameFor(const ViewController* c) const {
    if (c && c == from_.get()) return fromFinal_;
    if (c && c == to_.get()) return toFinal_;
    return gfx::Rect::zero();
}

void TransitionContext::setFrames(gfx::Rect fromInitial, gfx::Rect fromFinal, gfx::Rect toInitial,
                                  gfx::Rect toFinal) {
    fromInitial_ = fromInitial;
    fromFinal_ = fromFinal;
    toInitial_ = toInitial;
    toFinal_ = toFinal;
}

void TransitionContext::completeTransition(bool didComplete) {
    // The first call decides the outcome; later ones are ignored, even with another didComplete.
    if (completed_) return;
    completed_ = true;
    // The callback may drop the last other reference to this context, so one is held until the
    // method returns.
    auto keep = base::weakSelf(this).lock();
    // Set before the callback so that it already sees the cancelled state.
    if (!didComplete) cancelled_ = true;
    if (auto f = std::move(onComplete_)) f(didComplete);
}

}  // namespace views
