/*
 * Drives a view controller through its life: the view is built on first use, appearance callbacks
 * pass from parent to children, and controllers are contained, presented, dismissed and linked by
 * storyboard segues. Presenting and dismissing share one pattern: begin the appearance change,
 * hand a TransitionContext to an animator or an interaction, and let the context's completion
 * callback end or undo the change. The links presented_, presenting_, presentationContainer_ and
 * activeTransition_ carry the state between the two. Segues are looked up by the scene's
 * storyboard name and id and end in a push, present, embed, custom or unwind step built on those
 * same methods.
 */
#include "views/ViewController.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "views/NavigationController.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/TransitionContext.h"
#include "views/View.h"
#include "views/Window.h"

namespace views {

namespace {

// The presentation used when the caller names no animator: the presented view slides up from the bottom
// edge, and back down on dismissal.
class SlideAnimator : public AnimatedTransitioning {
public:
    explicit SlideAnimator(bool presenting) : presenting_(presenting) {}
    double transitionDuration(TransitionContext*) override { return 0.35; }
    // Presenting starts the view one container height below its final frame, so in a container 800
    // high a final y of 0 starts at 800. The completion holds the context by a bare pointer, so
    // the context has to outlive the animation. Cancellation is read when the animation ends, not
    // when it starts.
    void animateTransition(TransitionContext& context) override {
        auto container = context.containerView();
        double h = container->bounds().height();
        auto ctx = &context;
        if (presenting_) {
            auto to = context.viewForKey(TransitionKey::To);
            gfx::Rect final = context.finalFrameFor(context.viewControllerForKey(TransitionKey::To).get());
            // Placed below the edge before the animation block opens, so that only the move to the
            // final frame is animated.
            to->setFrame(final.offsetBy(0, h));
            container->addSubview(to);
            View::animate(
                0.35, 0, AnimationOption::None, [to, final] { to->setFrame(final); },
                [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
        } else {
            auto from = context.viewForKey(TransitionKey::From);
            // The starting frame is taken before the block, so the view leaves from wherever it
            // stands rather than from an assumed full-screen frame.
            gfx::Rect f = from->frame();
            View::animate(
                0.35, 0, AnimationOption::None, [from, f, h] { from->setFrame(f.offsetBy(0, h)); },
                [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
        }
    }

private:
    bool presenting_;
};

// Climbs until superview() is null and returns the topmost view, which is `v` itself when it has
// no superview. `v` must not be null.
std::shared_ptr<View> rootOf(const std::shared_ptr<View>& v) {
    auto r = v;
    while (auto s = r->superview()) r = s;
    return r;
}

// Styles for which the presenter gets the disappear and appear callbacks and its view may be taken
// out of the hierarchy. For the others, Custom among them, the presenter stays in place and hears
// nothing.
bool coversPresenter(ModalPresentationStyle style) {
    return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::PageSheet ||
           style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::CurrentContext;
}

}  // namespace

std::shared_ptr<AnimatedTransitioning> ViewController::defaultPresentationAnimator(bool presenting) {
    return std::make_shared<SlideAnimator>(presenting);
}

ViewController::ViewController() = default;

// The view and the children may be held elsewhere and live on, so their plain back-pointers are
// cleared here. The view's is cleared only if it still names this controller, since setView on
// another controller may have claimed it.
ViewController::~ViewController() {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    for (auto& c : children_) c->parent_ = nullptr;
}

// Loads the view on the first call. view_ is set before the embedded scenes are built, so a call
// to view() from prepareForSegue returns it instead of loading again, and viewDidLoad runs last,
// with the embedded children already in place. A scene with embed segues must be owned by a
// shared_ptr by then, because shared_from_this is used.
std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        // Covers a loadView that returns without setting a view.
        if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
        for (auto& segue : Storyboard::seguesFrom(storyboardName_, storyboardId_)) {
            if (segue.kind != SegueKind::Embed) continue;
            auto destination = Storyboard(storyboardName_).instantiate(segue.destination);
            if (!destination) {
                base::NavigationFaults::report(
                    "The embedding '%s' leads to the scene '%s', which the storyboard '%s' does not have",
                    segue.identifier.c_str(), segue.destination.c_str(), storyboardName_.c_str());
                continue;
            }
            StoryboardSegue s(segue.identifier, SegueKind::Embed, shared_from_this(), destination);
            // Runs before the destination's view is asked for below, so values handed over here
            // are there when its viewDidLoad runs.
            prepareForSegue(s, nullptr);
            addChild(destination);
            // A containerTag of 0 means the root view; a tag that no view carries falls back to
            // the root view too.
            auto container = segue.containerTag ? view_->viewWithTag(segue.containerTag) : view_;
            if (!container) container = view_;
            auto childView = destination->view();
            childView->setFrame(container->bounds());
            childView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
            container->addSubview(childView);
            // Closes the move that addChild opened; until this call movingToParent_ stays true.
            destination->didMoveToParent(this);
        }
        viewDidLoad();
    }
    return view_;
}

// Keeps view_ and the view's controller_ in step. The new view's controller_ is overwritten
// whatever it held, which is why the old view is released only when it still points here.
void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    setView(std::make_shared<View>(Screen::main().bounds()));
}

// Appearance.

void ViewController::forwardAppearance(bool begin, bool isAppearing, bool animated) {
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    // A copy, because the callbacks may add or remove children while the loop runs.
    auto children = children_;
    for (auto& c : children) {
        // Skips children that are not on show through this view. Testing isViewLoaded first keeps
        // an unused child's view from being loaded just to be told about an appearance.
        if (!c->isViewLoaded() || !view_ || !c->view_->isDescendantOf(view_.get())) continue;
        if (begin) {
            c->beginAppearanceTransition(isAppearing, animated);
        } else {
            c->endAppearanceTransition();
        }
    }
}

// Opens an appearance change, which endAppearanceTransition closes. Asking for the direction
// already under way or reached does nothing, for the children as well. Reversing halfway is
// allowed: Appearing followed by a disappearing call gives viewWillDisappear without a
// viewDidAppear between, and cancelled transitions depend on this.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // Loads the view first, so that viewDidLoad comes before viewWillAppear.
    view();
    if (isAppearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        // Kept for endAppearanceTransition, which takes no flag of its own but passes this one to
        // the did callbacks.
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    forwardAppearance(true, isAppearing, animated);
}

// Settles the change begun earlier. With none open it returns early, so a surplus call sends no
// callback here or to the children.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    forwardAppearance(false, Disappearing, NotAnimated);  // the flags do not matter at the end
}

void ViewController::setAdditionalSafeAreaInsets(const gfx::EdgeInsets& insets) {
    if (insets == additionalSafeArea_) return;
    additionalSafeArea_ = insets;
    // Without a loaded view the insets are only stored; setting them does not force a load.
    if (view_) view_->updateSafeAreaInsets(false);
}

void ViewController::viewWindowChanged(bool inWindow) {
    // Containers that run their own transitions (or a parent that is itself changing) call the
    // appearance methods explicitly; this only covers a child added to or taken from a settled screen.
    if (!parent_ || parent_->appearance_ != Appearance::Appeared ||
        !parent_->shouldAutomaticallyForwardAppearanceMethods())
        return;
    // Acts only from a settled state. A child that is already Appearing or Disappearing is left to
    // whoever began that change.
    if (inWindow && appearance_ == Appearance::Disappeared) {
        beginAppearanceTransition(Appearing, NotAnimated);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == Appearance::Appeared) {
        beginAppearanceTransition(Disappearing, NotAnimated);
        endAppearanceTransition();
    }
}

// Containment.

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
    // Adds the child but leaves the move open: the caller calls didMoveToParent once the child's
    // view is in place. Null, the controller itself and a child already here are ignored.
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    if (child->parent_) child->removeFromParent();
    // Set after removeFromParent, whose didMoveToParent(nullptr) would clear the flag again.
    child->movingToParent_ = true;
    child->willMoveToParent(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParent() {
    if (!parent_) return;
    // The parent's list may hold the last reference; without this one, erasing could destroy the
    // controller while its members are still being written.
    auto keep = shared_from_this();
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_ = nullptr;
    // True while didMoveToParent(nullptr) is entered; the implementation below then clears it.
    movingFromParent_ = true;
    didMoveToParent(nullptr);
}

void ViewController::willMoveToParent(ViewController* parent) {
    if (!parent) movingFromParent_ = true;
}

void ViewController::didMoveToParent(ViewController*) {
    movingToParent_ = false;
    movingFromParent_ = false;
}

std::shared_ptr<ViewController> ViewController::parentPtr() const {
    return parent_ ? parent_->shared_from_this() : nullptr;
}

// The search starts at the parent, so a navigation controller does not find itself. performSegue
// therefore tests `this` separately.
NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto nav = dynamic_cast<NavigationController*>(p)) return nav;
    }
    return nullptr;
}

// The chain goes on from the view's superview, then the parent, then the presenter, so a
// controller whose view is detached still has somewhere to pass events.
Responder* ViewController::nextResponder() const {
    if (view_) {
        if (auto s = view_->superview()) return s.get();
    }
    if (parent_) return parent_;
    if (auto p = presenting_.lock()) return p.get();
    return nullptr;
}

// Presentation.

void ViewController::runTransition(const std::shared_ptr<AnimatedTransitioning>& animator,
                                   const std::shared_ptr<InteractiveTransitioning>& interaction,
                                   const std::shared_ptr<TransitionContext>& context) {
    // Set first, so the context already knows its animator when an interaction starts. With an
    // interaction, animateTransition is not called here; without one the animator must not be
    // null.
    context->setAnimator(animator);
    if (interaction) {
        context->setInteractive(true);
        interaction->startInteractiveTransition(*context);
    } else {
        animator->animateTransition(*context);
    }
}

// Puts the controller's view in a new container on top of the root view and runs the transition
// there. A completed transition keeps the container and the links for dismiss to use; a cancelled
// one takes them all back. The caller's completion runs only after a completed transition, not on
// the early returns.
void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
    if (!controller || controller.get() == this) return;
    // A child presents through the controller that owns the screen.
    if (parent_ && !definesPresentationContext) {
        parent_->present(controller, animated, std::move(completion));
        return;
    }
    if (presented_ || controller->presentingViewController()) {
        base::Log::warning("Attempt to present a controller while a presentation is in progress");
        return;
    }
    auto self = shared_from_this();
    auto style = controller->presentationStyle_;
    bool covers = coversPresenter(style);
    bool custom = style == ModalPresentationStyle::Custom;
    // Linked before the delegate is asked or the view is loaded, so a nested present from one of
    // those callbacks meets the check above and is refused.
    presented_ = controller;
    controller->presenting_ = self;

    std::shared_ptr<AnimatedTransitioning> animator;
    std::shared_ptr<InteractiveTransitioning> interaction;
    // The delegate is consulted only for animated Custom presentations, and an interaction only
    // accompanies an animator that came from it.
    if (animated && custom) {
        if (auto d = controller->transitioningDelegate()) {
            animator = d->animationControllerForPresented(*controller, *this, *this);
            if (animator) interaction = d->interactionControllerForPresentation(animator);
        }
    }
    if (animated && !animator) animator = defaultPresentationAnimator(true);

    // The container goes on the topmost view reachable, so it covers the whole tree and not just
    // this controller's part.
    auto root = rootOf(view());
    auto container = std::make_shared<View>(root->bounds());
    container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(container);
    controller->presentationContainer_ = container;
    auto toView = controller->view();
    toView->setFrame(container->bounds());

    // Set before the callbacks begin, so viewWillAppear already sees it, and the view has its size
    // by then too.
    controller->beingPresented_ = true;
    controller->beginAppearanceTransition(Appearing, animated);
    if (covers) beginAppearanceTransition(Disappearing, animated);
    auto fromView = custom ? nullptr : view();
    auto weakAnimator = std::weak_ptr<AnimatedTransitioning>(animator);
    auto context = std::make_shared<TransitionContext>(
        container, self, controller, fromView, toView, animated,
        [self, controller, container, covers, animator, completion = std::move(completion)](bool completed) {
            controller->beingPresented_ = false;
            controller->activeTransition_.reset();
            if (completed) {
                // Only a view lying directly beside the container is removed. One nested deeper,
                // inside a parent's view for instance, stays where it is.
                if (covers && self->view_ && self->view_->superview() == container->superview()) {
                    self->view_->removeFromSuperview();
                }
                controller->endAppearanceTransition();
                if (covers) self->endAppearanceTransition();
                if (animator) animator->animationEnded(true);
                if (completion) completion();
            } else {
                // The controller is still Appearing here, so this pair gives it viewWillDisappear
                // and viewDidDisappear, and the presenter gets the opposite pair.
                controller->beginAppearanceTransition(Disappearing, NotAnimated);
                controller->endAppearanceTransition();
                if (covers) {
                    self->beginAppearanceTransition(Appearing, NotAnimated);
                    self->endAppearanceTransition();
                }
                container->removeFromSuperview();
                controller->presentationContainer_.reset();
                controller->presenting_.reset();
                self->presented_.reset();
                if (animator) animator->animationEnded(false);
            }
        });
    context->setFrames(root->bounds(), root->bounds(), container->bounds(), container->bounds());
    // Stored before the transition runs, because the callback resets it; stored afterwards, a
    // transition that finished at once would leave its spent context behind.
    controller->activeTransition_ = context;
    if (animator) {
        runTransition(animator, interaction, context);
    } else {
        // With no animator to do it, the view is added to the container here.
        container->addSubview(toView);
        context->completeTransition(true);
    }
}

// A controller that presents nothing passes the call to its presenter, else to its parent. If P
// presents N and N contains C, then C.dismiss goes to N, N's to P, and P takes N down.
void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        if (auto p = presenting_.lock()) {
            p->dismiss(animated, std::move(completion));
        } else if (parent_) {
            parent_->dismiss(animated, std::move(completion));
        }
        return;
    }
    auto self = shared_from_this();
    auto controller = presented_;
    // A second call during a running dismissal is dropped, along with its completion.
    if (controller->beingDismissed_) return;
    // Whatever the presented controller presents goes first, without animation.
    if (controller->presented_) controller->dismiss(false);

    auto style = controller->presentationStyle_;
    bool covers = coversPresenter(style);
    bool custom = style == ModalPresentationStyle::Custom;
    std::shared_ptr<AnimatedTransitioning> animator;
    std::shared_ptr<InteractiveTransitioning> interaction;
    if (animated && custom) {
        if (auto d = controller->transitioningDelegate()) {
            animator = d->animationControllerForDismissed(*controller);
            if (animator) interaction = d->interactionControllerForDismissal(animator);
        }
    }
    if (animated && !animator) animator = defaultPresentationAnimator(false);

    auto container = controller->presentationContainer_;
    if (!container) container = rootOf(controller->view());
    // Without a superview the container stands for the root as well; the test below then skips the
    // insertion, as there is no sibling to go beneath.
    auto root = container->superview() ? container->superview() : container;
    // Puts back the presenter's view that present removed, under the container so that the
    // departing view uncovers it. The frame is set anew because the root's size may have changed
    // meanwhile.
    if (covers && view_ && !view_->superview() && root != container) {
        view_->setFrame(root->bounds());
        root->insertSubviewBelow(view_, container.get());
    }
    controller->beingDismissed_ = true;
    controller->beginAppearanceTransition(Disappearing, animated);
    if (covers) beginAppearanceTransition(Appearing, animated);
    auto fromView = controller->view();
    auto toView = custom ? nullptr : view();
    auto context = std::make_shared<TransitionContext>(
        container, controller, self, fromView, toView, animated,
        [self, controller, container, covers, animator, completion = std::move(completion)](bool completed) {
            controller->beingDismissed_ = false;
            controller->activeTransition_.reset();
            if (completed) {
                controller->view()->removeFromSuperview();
                // The fallback container found by rootOf can be the presenter's own view, which
                // has to stay.
                if (container != self->view_) container->removeFromSuperview();
                controller->presentationContainer_.reset();
                controller->presenting_.reset();
                // The links are cleared before the did callbacks and the completion, so those can
                // already present another controller.
                if (self->presented_ == controller) self->presented_.reset();
                controller->endAppearanceTransition();
                if (covers) self->endAppearanceTransition();
                if (animator) animator->animationEnded(true);
                if (completion) completion();
            } else {
                // The dismissal was called off: everything stays presented.
                controller->beginAppearanceTransition(Appearing, NotAnimated);
                controller->endAppearanceTransition();
                if (covers) {
                    self->beginAppearanceTransition(Disappearing, NotAnimated);
                    self->endAppearanceTransition();
                    if (self->view_) self->view_->removeFromSuperview();
                }
                if (animator) animator->animationEnded(false);
            }
        });
    controller->activeTransition_ = context;
    if (animator) {
        runTransition(animator, interaction, context);
    } else {
        // Completes within dismiss itself. The nested dismiss(false) above relies on this: what
        // lay on top is gone before this controller's own dismissal starts.
        context->completeTransition(true);
    }
}

// Segues.

void ViewController::performSegue(const std::string& identifier, Responder* sender) {
    // Kept in a local because `it` points into it until the end. If identifiers repeat, the first
    // match is used.
    auto defs = Storyboard::seguesFrom(storyboardName_, storyboardId_);
    auto it = std::find_if(defs.begin(), defs.end(), [&](auto& d) { return d.identifier == identifier; });
    if (it == defs.end()) {
        base::NavigationFaults::report(
            "No segue with identifier '%s' from the scene '%s' of the storyboard '%s'", identifier.c_str(),
            storyboardId_.c_str(), storyboardName_.c_str());
        return;
    }
    // Asked only for a segue that exists, and before anything is instantiated.
    if (!shouldPerformSegue(identifier, sender)) return;
    if (it->kind == SegueKind::Unwind) {
        performUnwind(it->unwindAction, sender);
        return;
    }
    auto destination = Storyboard(storyboardName_).instantiate(it->destination);
    if (!destination) {
        base::NavigationFaults::report(
            "The segue '%s' leads to the scene '%s', which the storyboard '%s' does not have",
            identifier.c_str(), it->destination.c_str(), storyboardName_.c_str());
        return;
    }
    auto self = shared_from_this();
    StoryboardSegue segue(identifier, it->kind, self, destination);
    // Comes before the push, present or embed, so the destination is configured before those steps
    // ask for its view.
    prepareForSegue(segue, sender);
    switch (it->kind) {
        case SegueKind::Show:
            // An enclosing navigation controller comes first, then this controller if it is one
            // itself; with neither, Show becomes a presentation.
            if (auto nav = navigationController()) {
                nav->pushViewController(destination, it->animated);
            } else if (auto nav2 = dynamic_cast<NavigationController*>(this)) {
                nav2->pushViewController(destination, it->animated);
            } else {
                present(destination, it->animated);
            }
            break;
        case SegueKind::Present:
            present(destination, it->animated);
            break;
        case SegueKind::Embed: {
            addChild(destination);
            auto container = it->containerTag ? view()->viewWithTag(it->containerTag) : view();
            if (!container) container = view();
            destination->view()->setFrame(container->bounds());
            container->addSubview(destination->view());
            destination->didMoveToParent(this);
            break;
        }
        case SegueKind::Custom:
            if (it->perform) it->perform(segue);
            break;
        // Already returned above through performUnwind.
        case SegueKind::Unwind:
            break;
    }
}

// Finds the nearest controller that accepts the action, runs the action on it, then goes back to
// it. With A, B and C on the stack of N, and N presented by P, an unwind from C tries the chain C,
// B, A, N, P, so B wins over A.
void ViewController::performUnwind(const std::string& action, Responder* sender) {
    // Candidates: up the containers and the controllers that presented them.
    std::vector<std::shared_ptr<ViewController>> chain;
    // Drops nulls and repeats; the first insertion fixes a controller's rank.
    auto add = [&](const std::shared_ptr<ViewController>& c) {
        if (c && std::find(chain.begin(), chain.end(), c) == chain.end()) chain.push_back(c);
    };
    std::shared_ptr<ViewController> current = shared_from_this();
    while (current) {
        if (auto nav = current->navigationController()) {
            auto stack = nav->viewControllers();
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) add(*it);
        }
        add(current);
        auto parent = current->parentPtr();
        current = parent ? parent : current->presentingViewController();
        if (current) add(current);
    }
    // A child presents through the controller that owns the screen, so the one that handles the action may
    // be a child of a controller on the chain rather than on the chain itself: each candidate's children are
    // searched after it, depth first.
    std::function<std::shared_ptr<ViewController>(const std::shared_ptr<ViewController>&)> handler =
        [&](const std::shared_ptr<ViewController>& c) -> std::shared_ptr<ViewController> {
        // The controller that starts the unwind never handles it itself, but its children are
        // still searched.
        if (c.get() != this && c->canPerformUnwindSegueAction(action, *this, sender)) return c;
        for (const auto& child : c->children()) {
            // A child on the chain has its own turn there, so descending into it would search it
            // twice.
            if (std::find(chain.begin(), chain.end(), child) != chain.end()) continue;
            if (auto found = handler(child)) return found;
        }
        return nullptr;
    };
    for (auto& link : chain) {
        auto candidate = handler(link);
        if (!candidate) continue;
        StoryboardSegue segue(action, SegueKind::Unwind, shared_from_this(), candidate);
        prepareForSegue(segue, sender);
        // Runs before the pop or dismissal, while this controller is still in place for the action
        // to read from. The segue above carries the action's name as its identifier.
        candidate->performAction(action, this);
        // A shared navigation controller means a pop. Otherwise the presentation is looked for on
        // the candidate, its navigation controller and the chain link in turn, because present
        // passes it up to a parent: if A inside N presents M, it is N that holds M, so N must
        // dismiss.
        if (auto nav = candidate->navigationController(); nav && navigationController() == nav) {
            nav->popToViewController(candidate, true);
        } else if (candidate->presentedViewController()) {
            candidate->dismiss(true);
        } else if (auto nav2 = candidate->navigationController(); nav2 && nav2->presentedViewController()) {
            nav2->dismiss(true);
        } else if (link->presentedViewController()) {
            link->dismiss(true);
        }
        return;
    }
    // Reached only when the whole chain and the children searched with it have declined the
    // action.
    base::NavigationFaults::report("No controller handles the unwind action '%s'", action.c_str());
}

}  // namespace views
