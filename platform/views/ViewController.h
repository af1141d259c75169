// Manages one screen's view: loads it on first use, tells subclasses about its life cycle, contains child
// controllers, presents and dismisses other controllers (with custom animators and interaction
// controllers), performs segues, and answers the status-bar and orientation queries.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/Responder.h"
#include "views/ViewControllerTransitioning.h"

namespace views {

class NavigationController;
class StoryboardSegue;
class TransitionContext;
class View;

// The flags of the appearance calls and of the toolkit's animated changes, by name:
// beginAppearanceTransition(Appearing, NotAnimated) rather than (true, false).
inline constexpr bool Appearing = true, Disappearing = false;
inline constexpr bool Animated = true, NotAnimated = false;

enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
};

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 1 << 1;
constexpr unsigned LandscapeLeft = 1 << 4;
constexpr unsigned LandscapeRight = 1 << 3;
constexpr unsigned PortraitUpsideDown = 1 << 2;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | Landscape | PortraitUpsideDown;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
}  // namespace InterfaceOrientationMask

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;

    // The view, loaded on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded() { view(); }

    // Life cycle (override; call the base first).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Insets added to the root view's safe area (for bars this controller draws over its view itself).
    gfx::EdgeInsets additionalSafeAreaInsets() const { return additionalSafeArea_; }
    void setAdditionalSafeAreaInsets(const gfx::EdgeInsets& insets);
    // After the root view's safe-area insets changed.
    virtual void viewSafeAreaInsetsDidChange() {}
    // Called once a storyboard has made the controller, before anything else uses it.
    virtual void awakeFromNib() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Appearance: true between viewWillAppear and viewWillDisappear.
    bool isVisible() const {
        return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
    }
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // Containment: addChild calls willMoveToParent(this); the caller adds the child's view and then calls
    // child->didMoveToParent(this). Before removeFromParent the caller calls willMoveToParent(nullptr);
    // removeFromParent calls didMoveToParent(nullptr).
    void addChild(const std::shared_ptr<ViewController>& child);
    void removeFromParent();
    virtual void willMoveToParent(ViewController* parent);
    virtual void didMoveToParent(ViewController* parent);
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    ViewController* parent() const { return parent_; }
    std::shared_ptr<ViewController> parentPtr() const;
    NavigationController* navigationController() const;

    // Presentation.
    void present(const std::shared_ptr<ViewController>& controller, bool animated,
                 std::function<void()> completion = nullptr);
    void dismiss(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    std::shared_ptr<TransitioningDelegate> transitioningDelegate() const {
        return transitioningDelegate_.lock();
    }
    // Held weakly, as on the phone.
    void setTransitioningDelegate(const std::shared_ptr<TransitioningDelegate>& d) {
        transitioningDelegate_ = d;
    }
    bool definesPresentationContext = false;

    // Segues registered for this controller's scene (see Storyboard).
    void performSegue(const std::string& identifier, Responder* sender);
    virtual bool shouldPerformSegue(const std::string& /*identifier*/, Responder* /*sender*/) { return true; }
    virtual void prepareForSegue(StoryboardSegue& /*segue*/, Responder* /*sender*/) {}
    // Unwind: a controller that handles `action` (a registered named action) is the destination.
    virtual bool canPerformUnwindSegueAction(const std::string& action, ViewController& /*from*/,
                                             Responder* /*sender*/) {
        return canPerformAction(action);
    }
    const std::string& storyboardName() const { return storyboardName_; }
    const std::string& storyboardIdentifier() const { return storyboardId_; }

    // Queries.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual unsigned supportedInterfaceOrientations() const {
        return InterfaceOrientationMask::AllButUpsideDown;
    }
    virtual bool shouldAutorotate() const { return true; }
    void setNeedsStatusBarAppearanceUpdate() {}

    Responder* nextResponder() const override;
    ViewController* asViewController() override { return this; }

    // The animator that presentations use when none is given: the presented view slides up from the bottom.
    static std::shared_ptr<AnimatedTransitioning> defaultPresentationAnimator(bool presenting);

private:
    friend class Storyboard;
    friend class NavigationController;
    friend class View;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // A child's view entering or leaving the window while its parent is on screen.
    void viewWindowChanged(bool inWindow);
    void forwardAppearance(bool begin, bool isAppearing, bool animated);
    void runTransition(const std::shared_ptr<AnimatedTransitioning>& animator,
                       const std::shared_ptr<InteractiveTransitioning>& interaction,
                       const std::shared_ptr<TransitionContext>& context);
    void performUnwind(const std::string& action, Responder* sender);

    std::shared_ptr<View> view_;
    std::string title_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* parent_ = nullptr;
    gfx::EdgeInsets additionalSafeArea_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<View> presentationContainer_;
    std::shared_ptr<TransitionContext> activeTransition_;  // kept until it completes
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    std::weak_ptr<TransitioningDelegate> transitioningDelegate_;
    std::string storyboardName_;
    std::string storyboardId_;
};

}  // namespace views
