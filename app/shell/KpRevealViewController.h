// The side-menu container: up to three children (rear at the left, front, right at the right) and a front
// view that slides sideways to reveal a side child, animated on request or following a horizontal drag.
//
// Positions of the front (KpFrontHome = 3 shows the front only; above home reveals the rear, below home the
// right child). Every animated request made once the view is loaded (moves, child replacements, the steps of
// a push) waits its turn in a queue and runs when the one before it has completed; no drag begins while the
// queue holds anything. Buttons toggle the enclosing container by sending "revealToggle:" (or
// "rightRevealToggle:") up the responder chain; `revealViewController()` finds the container that encloses a
// controller.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "views/GestureRecognizer.h"
#include "views/StoryboardSegue.h"
#include "views/ViewController.h"
#include "views/ViewControllerTransitioning.h"

namespace views {
class PanGestureRecognizer;
}

namespace murvel {

class KpRevealView;
class KpRevealViewControllerPanGestureRecognizer;

enum KpFrontViewPosition : int {
    KpFrontLeftGone = 0,
    KpFrontLeftFar = 1,
    KpFrontLeft = 2,
    KpFrontHome = 3,
    KpFrontRight = 4,
    KpFrontRightFar = 5,
    KpFrontRightGone = 6,
    KpFrontUnset = 255,
};

// The child slots, as the delegate hears them.
enum KpRevealControllerOperation : int { KpSlotNone = 0, KpSlotRear = 1, KpSlotFront = 2, KpSlotRight = 3 };

enum KpToggleAnimationType : int { KpToggleSpring = 0, KpToggleEaseOut = 1 };

class KpRevealViewController;

// Every method is optional: the defaults do nothing (or allow). The three-argument drag callbacks are what
// the four-argument ones call unless a delegate overrides those.
class KpRevealViewControllerDelegate {
public:
    virtual ~KpRevealViewControllerDelegate() = default;
    virtual void revealControllerWillMoveToPosition(KpRevealViewController&, int /*position*/) {}
    virtual void revealControllerDidMoveToPosition(KpRevealViewController&, int /*position*/) {}
    virtual void revealControllerAnimateToPosition(KpRevealViewController&, int /*position*/) {}
    virtual bool revealControllerPanGestureShouldBegin(KpRevealViewController&) { return true; }
    virtual bool revealControllerPanGestureRecognizerShouldRecognizeSimultaneously(
        KpRevealViewController&, views::GestureRecognizer&) {
        return false;
    }
    virtual void revealControllerPanGestureBegan(KpRevealViewController&) {}
    virtual void revealControllerPanGestureEnded(KpRevealViewController&) {}
    virtual void revealControllerPanGestureBeganFromLocation(KpRevealViewController& c, double location,
                                                             double progress, double /*overProgress*/) {
        revealControllerPanGestureBeganFromLocation(c, location, progress);
    }
    virtual void revealControllerPanGestureMovedToLocation(KpRevealViewController& c, double location,
                                                           double progress, double /*overProgress*/) {
        revealControllerPanGestureMovedToLocation(c, location, progress);
    }
    virtual void revealControllerPanGestureEndedToLocation(KpRevealViewController& c, double location,
                                                           double progress, double /*overProgress*/) {
        revealControllerPanGestureEndedToLocation(c, location, progress);
    }
    virtual void revealControllerPanGestureBeganFromLocation(KpRevealViewController&, double, double) {}
    virtual void revealControllerPanGestureMovedToLocation(KpRevealViewController&, double, double) {}
    virtual void revealControllerPanGestureEndedToLocation(KpRevealViewController&, double, double) {}
    virtual void revealControllerWillAddViewController(KpRevealViewController&,
                                                       views::ViewController* /*child*/, int /*operation*/,
                                                       bool /*animated*/) {}
    virtual void revealControllerDidAddViewController(KpRevealViewController&,
                                                      views::ViewController* /*child*/, int /*operation*/,
                                                      bool /*animated*/) {}
    // The animation of an animated child replacement; null asks for the default cross-fade.
    virtual std::shared_ptr<views::AnimatedTransitioning> revealControllerAnimationControllerForOperation(
        KpRevealViewController&, int /*operation*/, views::ViewController* /*from*/,
        views::ViewController* /*to*/) {
        return nullptr;
    }
};

class KpRevealViewController : public views::ViewController, public views::GestureRecognizerDelegate {
public:
    KpRevealViewController();
    KpRevealViewController(std::shared_ptr<views::ViewController> rear,
                           std::shared_ptr<views::ViewController> front);
    ~KpRevealViewController() override;

    // Settings (lengths in points, times in seconds).
    double rearViewRevealWidth = 260;
    double rearViewRevealOverdraw = 60;
    double rearViewRevealDisplacement = 40;
    double rightViewRevealWidth = 260;
    double rightViewRevealOverdraw = 60;
    double rightViewRevealDisplacement = 40;
    bool bounceBackOnOverdraw = true;
    bool bounceBackOnLeftOverdraw = true;
    bool stableDragOnOverdraw = false;
    bool stableDragOnLeftOverdraw = false;
    double draggableBorderWidth = 0;
    double quickFlickVelocity = 250;
    double toggleAnimationDuration = 0.3;
    int toggleAnimationType = KpToggleSpring;
    double springDampingRatio = 1.0;
    double replaceViewAnimationDuration = 0.25;
    std::weak_ptr<KpRevealViewControllerDelegate> delegate;

    // The front view's shadow and the content view's clipping apply at once.
    double frontViewShadowRadius() const { return shadowRadius_; }
    void setFrontViewShadowRadius(double radius);
    gfx::Size frontViewShadowOffset() const { return shadowOffset_; }
    void setFrontViewShadowOffset(gfx::Size offset);
    double frontViewShadowOpacity() const { return shadowOpacity_; }
    void setFrontViewShadowOpacity(double opacity);
    gfx::Color frontViewShadowColor() const { return shadowColor_; }
    void setFrontViewShadowColor(gfx::Color color);
    bool clipsViewsToBounds() const { return clipsViewsToBounds_; }
    void setClipsViewsToBounds(bool clips);

    // Children.
    const std::shared_ptr<views::ViewController>& rearViewController() const { return rear_; }
    const std::shared_ptr<views::ViewController>& frontViewController() const { return front_; }
    const std::shared_ptr<views::ViewController>& rightViewController() const { return right_; }
    void setRearViewController(std::shared_ptr<views::ViewController> controller, bool animated = false);
    void setFrontViewController(std::shared_ptr<views::ViewController> controller, bool animated = false);
    void setRightViewController(std::shared_ptr<views::ViewController> controller, bool animated = false);
    void pushFrontViewController(std::shared_ptr<views::ViewController> controller, bool animated);

    // Positions.
    int frontViewPosition() const { return frontViewPosition_; }
    virtual void setFrontViewPosition(int position, bool animated = false);
    void revealToggleAnimated(bool animated);
    void rightRevealToggleAnimated(bool animated);

    // The drag recognizer, made on first request and attached to the front view.
    std::shared_ptr<views::PanGestureRecognizer> panGestureRecognizer();

    // Recognizer delegate.
    bool gestureRecognizerShouldBegin(views::GestureRecognizer& recognizer) override;
    bool shouldRecognizeSimultaneously(views::GestureRecognizer& recognizer,
                                       views::GestureRecognizer& other) override;

    // Appearance.
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    views::StatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;
    // The child whose status-bar look applies: front at home, rear above, right below.
    views::ViewController* childViewControllerForStatusBar() const;

    // Class-wide switches.
    static void allowDeviceRotation(bool allow);
    static void ignoreSwipeToOpenGesture(bool ignore);
    static bool swipeToOpenGestureIgnored();

    // The content view (null before the view is loaded).
    KpRevealView* revealView() const { return contentView_.get(); }
    // Whether an operation is running or waiting.
    bool hasQueuedOperations() const { return !animationQueue_.empty(); }
    size_t queuedOperationCount() const { return animationQueue_.size(); }

    // Side rules shared with the content view; `symmetry` is -1 for the right side, +1 for the rear side.
    void getRevealWidth(double& width, double& overdraw, int symmetry) const;
    void getBounceBack(bool& bounce, bool& stableDrag, int symmetry) const;
    static int getAdjustedFrontViewPosition(int position, int symmetry);
    void getDragLocation(double& location, double& progress, double& overProgress) const;

    void loadView() override;
    void viewDidAppear(bool animated) override;

protected:
    // Direct moves: they do not wait in the queue, and advance it when they complete.
    void setFrontViewPositionWithDuration(int position, double duration);

private:
    friend class KpRevealViewControllerSegueSetController;
    void initDefaultProperties();
    void loadStoryboardControllers();
    void enqueue(std::function<void()> block);
    void dequeue();

    // Each returns the step that finishes the deployment once the move has completed.
    std::function<void()> rearViewDeploymentForNewFrontViewPosition(int position);
    std::function<void()> rightViewDeploymentForNewFrontViewPosition(int position);
    std::function<void()> frontViewDeploymentForNewFrontViewPosition(int position);
    std::function<void()> deploymentForViewController(
        const std::shared_ptr<views::ViewController>& controller,
        const std::shared_ptr<views::View>& slotView, bool appear, bool disappear);
    void deployForViewController(const std::shared_ptr<views::ViewController>& controller,
                                 const std::shared_ptr<views::View>& slotView);
    void performTransitionOperation(int operation, std::shared_ptr<views::ViewController> controller,
                                    bool animated);
    std::function<void()> transitionFromViewController(const std::shared_ptr<views::ViewController>& from,
                                                       const std::shared_ptr<views::ViewController>& to,
                                                       const std::shared_ptr<views::View>& slotView);
    void setController(int operation, std::shared_ptr<views::ViewController> controller, bool animated);
    void handleRevealGesture(views::GestureRecognizer& recognizer);
    void handleRevealGestureStateBegan(views::PanGestureRecognizer& recognizer);
    void handleRevealGestureStateChanged(views::PanGestureRecognizer& recognizer);
    void handleRevealGestureStateEnded(views::PanGestureRecognizer& recognizer);
    void handleRevealGestureStateCancelled();
    void notifyPanGestureEnded();
    void restoreUserInteraction();
    std::shared_ptr<KpRevealViewControllerDelegate> currentDelegate() const { return delegate.lock(); }

    std::shared_ptr<KpRevealView> contentView_;
    std::shared_ptr<views::ViewController> rear_, front_, right_;
    int frontViewPosition_ = KpFrontHome;
    int rearViewPosition_ = KpFrontHome;
    int rightViewPosition_ = KpFrontHome;
    int panInitialFrontPosition_ = KpFrontHome;
    std::deque<std::function<void()>> animationQueue_;  // newest first; the running one at the back
    bool userInteractionStore_ = true;
    std::shared_ptr<KpRevealViewControllerPanGestureRecognizer> panGestureRecognizer_;
    double shadowRadius_ = 2.5;
    gfx::Size shadowOffset_{0, 2.5};
    double shadowOpacity_ = 1.0;
    gfx::Color shadowColor_ = gfx::Color::black();
    bool clipsViewsToBounds_ = false;
};

// The container that encloses `controller` (its nearest ancestor container; never the controller itself).
KpRevealViewController* revealViewController(const views::ViewController* controller);

// Storyboard segues: "kp_front", "kp_rear" and "kp_right" install the destination in that slot of the
// source container, at once and outside the queue (other identifiers do nothing); the push segue pushes the
// destination as the front child of the source's enclosing container, animated.
class KpRevealViewControllerSegueSetController {
public:
    static void perform(views::StoryboardSegue& segue);
};

class KpRevealViewControllerSeguePushController {
public:
    static void perform(views::StoryboardSegue& segue);
};

}  // namespace murvel
