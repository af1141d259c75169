// A stack of controllers of which the top one is shown. Pushing slides the new one in from the right and
// popping slides it out, unless the delegate hands out an animator for the operation.
#pragma once

#include <memory>
#include <vector>

#include "views/ViewController.h"

namespace views {

enum class NavigationOperation { None = 0, Push = 1, Pop = 2 };

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    // Not called for a cancelled transition.
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    // Asked only for an animated change with an old top to leave; null selects the standard slide.
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(NavigationController&,
                                                                                   NavigationOperation,
                                                                                   ViewController& /*from*/,
                                                                                   ViewController& /*to*/) {
        return nullptr;
    }
    // Asked only when the delegate has supplied an animator; on null that animator is started
    // directly.
    virtual std::shared_ptr<InteractiveTransitioning> interactionControllerFor(
        NavigationController&, const std::shared_ptr<AnimatedTransitioning>&) {
        return nullptr;
    }
};

class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return stack_; }
    // Ignores an empty list; controllers missing from the new list leave their parent.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    std::shared_ptr<ViewController> visibleViewController() const;

    // Ignores null and a controller already on the stack.
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Returns the former top, or null when fewer than two controllers are on the stack.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Returns the removed controllers, the former top last; empty when the target is not on the
    // stack or already on top. A transition cancelled later puts them back.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& target, bool animated);

    // Held weakly.
    std::weak_ptr<NavigationControllerDelegate> delegate;
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool /*animated*/ = false) { barHidden_ = hidden; }
    bool isTransitioning() const { return transition_ != nullptr; }

    void viewDidLoad() override;
    StatusBarStyle preferredStatusBarStyle() const override;
    unsigned supportedInterfaceOrientations() const override;

private:
    // The caller must have updated stack_ already; previous is the stack before that change, and
    // those in removed have been told they will leave.
    void show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
              NavigationOperation op, bool animated, std::vector<std::shared_ptr<ViewController>> removed,
              std::vector<std::shared_ptr<ViewController>> previous);

    // From the root up to the top controller; it changes before the transition runs, not after.
    std::vector<std::shared_ptr<ViewController>> stack_;
    // Its completion handler holds this controller strongly, so resetting it at the end also
    // breaks that cycle.
    std::shared_ptr<TransitionContext> transition_;
    bool barHidden_ = false;
};

}  // namespace views
