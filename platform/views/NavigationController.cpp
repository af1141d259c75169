/*
 * Keeps a controller stack and moves its view from one top controller to the next. Each change
 * edits the stack and the parent links first; a new top with the view loaded then goes to show,
 * with the old top, the dropped controllers and a copy of the former stack. There a transition
 * context is built, and an animator runs or the new view is put straight in place. The context's
 * completion handler settles the rest: it finishes appearance calls and parent links, or restores
 * the former stack after a cancelled transition.
 */
#include "views/NavigationController.h"

#include <algorithm>
#include <utility>

#include "base/SharedSelf.h"
#include "views/TransitionContext.h"
#include "views/View.h"

namespace views {

namespace {

// The standard move: the new controller's view slides over from the right while the old one moves a
// third of the way left; popping runs it backwards.
class SlideAnimator : public AnimatedTransitioning {
public:
    explicit SlideAnimator(bool push) : push_(push) {}
    double transitionDuration(TransitionContext*) override { return 0.35; }
    void animateTransition(TransitionContext& context) override {
        auto container = context.containerView();
        auto from = context.viewForKey(TransitionKey::From);
        auto to = context.viewForKey(TransitionKey::To);
        gfx::Rect full = container->bounds();
        double w = full.width();
        // With a width of 300, a push starts the new view at x = 300 and ends the old one at -100;
        // a pop starts the new one at -100 and ends the old one at 300.
        to->setFrame(full.offsetBy(push_ ? w : -w / 3, 0));
        if (push_) {
            container->addSubview(to);
        } else {
            // On a pop the new view goes underneath, so that the old one uncovers it while sliding
            // away.
            container->insertSubviewBelow(to, from.get());
        }
        // The completion block gets a plain pointer and does not own the context; show stores the
        // owning reference in transition_.
        auto ctx = &context;
        View::animate(
            0.35, 0, AnimationOption::None,
            [=, push = push_] {
                to->setFrame(full);
                if (from) from->setFrame(full.offsetBy(push ? -w / 3 : w, 0));
            },
            [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
    }

private:
    bool push_;
};

}  // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        addChild(root);
        stack_.push_back(root);
        root->didMoveToParent(this);
    }
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

// Changes made before the view was loaded touched only the stack and the parents, so the
// controller on top by now gets its view placed here.
void NavigationController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(view()->bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        view()->addSubview(v);
    }
}

StatusBarStyle NavigationController::preferredStatusBarStyle() const {
    auto top = topViewController();
    return top ? top->preferredStatusBarStyle() : ViewController::preferredStatusBarStyle();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto from = topViewController();
    // Copied before the push, since show needs the old stack to undo a cancelled transition.
    auto previous = stack_;
    addChild(controller);
    stack_.push_back(controller);
    if (!isViewLoaded()) {
        controller->didMoveToParent(this);
        return;
    }
    show(from, controller, NavigationOperation::Push, animated, {}, std::move(previous));
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() < 2) return nullptr;
    // The argument refers into stack_; it survives the erase in popToViewController because only
    // elements after it are removed.
    auto popped = popToViewController(stack_[stack_.size() - 2], animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& target, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), target);
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // For a stack A, B, C, D and target B this takes C and D, in stack order; D is the one to
    // animate away, and A, B remain.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    auto from = stack_.back();
    auto previous = stack_;
    stack_.erase(it + 1, stack_.end());
    // Leaving is announced now, but with the view loaded removeFromParent waits for the completion
    // handler, as a cancelled transition keeps these controllers.
    for (auto& c : removed) c->willMoveToParent(nullptr);
    if (!isViewLoaded()) {
        for (auto& c : removed) c->removeFromParent();
        return removed;
    }
    show(from, target, NavigationOperation::Pop, animated, removed, std::move(previous));
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    if (controllers.empty()) return;
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : stack_) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParent(nullptr);
            removed.push_back(c);
        }
    }
    for (auto& c : controllers) {
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) addChild(c);
    }
    auto previous = std::exchange(stack_, std::move(controllers));
    auto to = stack_.back();
    // Without a change of top there is nothing to animate, so the parent links are settled here
    // instead of in show.
    if (!isViewLoaded() || from == to) {
        for (auto& c : removed) c->removeFromParent();
        for (auto& c : stack_) c->didMoveToParent(this);
        return;
    }
    // True when the old top is still in the new stack. Going from A, B to A, B, C runs as a push;
    // going to A alone drops B and runs as a pop.
    bool wasInStack = std::find(removed.begin(), removed.end(), from) == removed.end();
    show(from, to, wasInStack || !from ? NavigationOperation::Push : NavigationOperation::Pop, animated,
         removed, std::move(previous));
}

void NavigationController::show(const std::shared_ptr<ViewController>& from,
                                const std::shared_ptr<ViewController>& to, NavigationOperation op,
                                bool animated, std::vector<std::shared_ptr<ViewController>> removed,
                                std::vector<std::shared_ptr<ViewController>> previous) {
    // The completion handler captures this reference, so the controller lives until the transition
    // is over.
    auto self = base::strongSelf(this);
    auto d = delegate.lock();
    if (d) d->willShowViewController(*this, *to, animated);
    // Read once and captured, so that each appearance transition begun here gets its matching end
    // even if visibility changes meanwhile.
    bool visible = isVisible();
    auto toView = to->view();
    auto fromView = from ? from->view() : nullptr;
    if (visible) {
        to->beginAppearanceTransition(Appearing, animated);
        if (from) from->beginAppearanceTransition(Disappearing, animated);
    }
    std::shared_ptr<AnimatedTransitioning> animator;
    std::shared_ptr<InteractiveTransitioning> interaction;
    if (animated && from) {
        if (d) animator = d->animationControllerForOperation(*this, op, *from, *to);
        if (animator && d) interaction = d->interactionControllerFor(*this, animator);
        if (!animator) animator = std::make_shared<SlideAnimator>(op != NavigationOperation::Pop);
    }
    auto context = std::make_shared<TransitionContext>(
        view(), from, to, fromView, toView, animated,
        [self, from, to, fromView, toView, animated, visible, removed, previous, animator](bool completed) {
            self->transition_.reset();
            if (completed) {
                if (fromView && fromView != toView) fromView->removeFromSuperview();
                toView->setFrame(self->view()->bounds());
                if (visible) {
                    to->endAppearanceTransition();
                    if (from) from->endAppearanceTransition();
                }
                for (auto& c : removed) c->removeFromParent();
                to->didMoveToParent(self.get());
                if (auto d = self->delegate.lock()) d->didShowViewController(*self, *to, animated);
            } else {
                // Cancelled (an interactive pop let go early): the stack is as it was before.
                auto added = self->stack_;
                self->stack_ = previous;
                // A cancelled push from A to A, B finds B missing in previous and detaches it; a
                // cancelled pop from A, B to A detaches nothing.
                for (auto& c : added) {
                    if (std::find(previous.begin(), previous.end(), c) == previous.end()) {
                        c->willMoveToParent(nullptr);
                        c->removeFromParent();
                    }
                }
                // These were told they would leave; naming this controller as their parent again
                // takes that back.
                for (auto& c : removed) c->didMoveToParent(self.get());
                if (toView != fromView) toView->removeFromSuperview();
                if (visible) {
                    to->beginAppearanceTransition(Disappearing, NotAnimated);
                    to->endAppearanceTransition();
                    if (from) {
                        from->beginAppearanceTransition(Appearing, NotAnimated);
                        from->endAppearanceTransition();
                    }
                }
            }
            if (animator) animator->animationEnded(completed);
        });
    toView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Stored before the animator starts: if one completed at once, a later assignment would undo
    // the handler's reset and isTransitioning would stay true.
    transition_ = context;
    if (animator) {
        context->setAnimator(animator);
        // An interaction object takes over the start; show calls animateTransition itself only
        // when there is none.
        if (interaction) {
            context->setInteractive(true);
            interaction->startInteractiveTransition(*context);
        } else {
            animator->animateTransition(*context);
        }
    } else {
        // Unanimated changes, and those without an old top, end through the same completion
        // handler as animated ones.
        toView->setFrame(view()->bounds());
        if (!toView->isDescendantOf(view().get())) view()->addSubview(toView);
        context->completeTransition(true);
    }
}

}  // namespace views
