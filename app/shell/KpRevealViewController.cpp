/*
 * Runs a container with up to three child controllers, one in front and one on each side, and
 * slides the front to uncover a side. Once the view is loaded, its setters queue their moves and
 * replacements; the oldest block is the one in progress, and the next starts when dequeue is
 * called at its end. Both kinds of work have two halves: one prepares views at once, the other is
 * a returned function that tidies up after the animation. A drag occupies the queue until its
 * closing slide ends. Before loading, positions and children are merely stored for loadView.
 */
#include "shell/KpRevealViewController.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "shell/KpContextTransitionObject.h"
#include "shell/KpDefaultAnimationController.h"
#include "shell/KpRevealView.h"
#include "shell/KpRevealViewControllerPanGestureRecognizer.h"
#include "views/Application.h"
#include "views/Screen.h"
#include "views/ScrollView.h"
#include "views/Storyboard.h"
#include "views/View.h"

namespace murvel {

namespace {
bool rotationAllowed = false;
bool swipeIgnored = false;
}  // namespace

KpRevealViewController::KpRevealViewController() {
    initDefaultProperties();
}

KpRevealViewController::KpRevealViewController(std::shared_ptr<views::ViewController> rear,
                                               std::shared_ptr<views::ViewController> front) {
    // The constructor calls the transitions directly. With no content view the slot view is null,
    // so each child is adopted without its view being placed.
    initDefaultProperties();
    performTransitionOperation(KpSlotRear, std::move(rear), false);
    performTransitionOperation(KpSlotFront, std::move(front), false);
}

KpRevealViewController::~KpRevealViewController() = default;

void KpRevealViewController::initDefaultProperties() {
    // The settings start at their declared defaults; here the actions that buttons send up the chain.
    setAction("revealToggle:", [this](views::Responder*) { revealToggleAnimated(true); });
    setAction("rightRevealToggle:", [this](views::Responder*) { rightRevealToggleAnimated(true); });
}

// Settings that apply at once.

void KpRevealViewController::setFrontViewShadowRadius(double radius) {
    // Stored before the reload, because the content view reads the value back from this
    // controller. Before loading, storing is enough: the content view picks the setting up when it
    // is built and laid out.
    shadowRadius_ = radius;
    if (contentView_) contentView_->reloadShadow();
}

void KpRevealViewController::setFrontViewShadowOffset(gfx::Size offset) {
    shadowOffset_ = offset;
    if (contentView_) contentView_->reloadShadow();
}

void KpRevealViewController::setFrontViewShadowOpacity(double opacity) {
    shadowOpacity_ = opacity;
    if (contentView_) contentView_->reloadShadow();
}

void KpRevealViewController::setFrontViewShadowColor(gfx::Color color) {
    shadowColor_ = color;
    if (contentView_) contentView_->reloadShadow();
}

void KpRevealViewController::setClipsViewsToBounds(bool clips) {
    clipsViewsToBounds_ = clips;
    if (contentView_) contentView_->setClipsToBounds(clips);
}

// Class-wide switches.

void KpRevealViewController::allowDeviceRotation(bool allow) {
    if (!allow) views::Application::shared().setStatusBarOrientation(views::InterfaceOrientation::Portrait);
    rotationAllowed = allow;
}

void KpRevealViewController::ignoreSwipeToOpenGesture(bool ignore) {
    swipeIgnored = ignore;
}
bool KpRevealViewController::swipeToOpenGestureIgnored() {
    return swipeIgnored;
}

bool KpRevealViewController::shouldAutorotate() const {
    return rotationAllowed;
}
unsigned KpRevealViewController::supportedInterfaceOrientations() const {
    return views::InterfaceOrientationMask::Portrait;
}

views::ViewController* KpRevealViewController::childViewControllerForStatusBar() const {
    // KpFrontUnset sorts above home and has to be excluded by name, or an unplaced container would
    // ask the rear child. The result can be null, for instance when a side position was recorded
    // before loading and its slot is empty, so callers check it.
    if (frontViewPosition_ > KpFrontHome && frontViewPosition_ != KpFrontUnset) return rear_.get();
    if (frontViewPosition_ < KpFrontHome) return right_.get();
    return front_.get();
}

views::StatusBarStyle KpRevealViewController::preferredStatusBarStyle() const {
    auto* child = childViewControllerForStatusBar();
    return child ? child->preferredStatusBarStyle() : views::ViewController::preferredStatusBarStyle();
}

bool KpRevealViewController::prefersStatusBarHidden() const {
    auto* child = childViewControllerForStatusBar();
    return child ? child->prefersStatusBarHidden() : false;
}

// Loading.

void KpRevealViewController::loadStoryboardControllers() {
    // A rear controller already in place stops the whole pass, so the front and right slots then
    // stay as they are too.
    if (storyboardName().empty() || rear_) return;
    auto segues = views::Storyboard::seguesFrom(storyboardName(), storyboardIdentifier());
    for (const char* identifier : {"kp_rear", "kp_front", "kp_right"}) {
        // A scene without one of the three simply leaves that slot empty.
        bool present =
            std::any_of(segues.begin(), segues.end(), [&](auto& s) { return s.identifier == identifier; });
        if (present) performSegue(identifier, nullptr);
    }
}

void KpRevealViewController::loadView() {
    // Comes first, while contentView_ is still null: children set now only fill their slots, and
    // the move at the end places the views that show.
    loadStoryboardControllers();
    contentView_ = KpRevealView::create(views::Screen::main().bounds(), base::strongSelf(this));
    contentView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    contentView_->setClipsToBounds(clipsViewsToBounds_);
    contentView_->setBackgroundColor(gfx::Color::black());
    setView(contentView_);

    int initial = frontViewPosition_;
    // From KpFrontUnset no slot counts as shown, so the move to the initial position is seen as an
    // appearance and deploys the child views. Left at their old values, the records would match
    // that position and nothing would be added.
    frontViewPosition_ = rearViewPosition_ = rightViewPosition_ = KpFrontUnset;
    setFrontViewPositionWithDuration(initial, 0);
}

void KpRevealViewController::viewDidAppear(bool animated) {
    views::ViewController::viewDidAppear(animated);
    // Remembered so that a drag, which turns interaction off, can put back this value rather than
    // simply true.
    userInteractionStore_ = contentView_->isUserInteractionEnabled();
}

// Children.

void KpRevealViewController::setRearViewController(std::shared_ptr<views::ViewController> controller,
                                                   bool animated) {
    setController(KpSlotRear, std::move(controller), animated);
}

void KpRevealViewController::setFrontViewController(std::shared_ptr<views::ViewController> controller,
                                                    bool animated) {
    setController(KpSlotFront, std::move(controller), animated);
}

void KpRevealViewController::setRightViewController(std::shared_ptr<views::ViewController> controller,
                                                    bool animated) {
    setController(KpSlotRight, std::move(controller), animated);
}

void KpRevealViewController::setController(int operation, std::shared_ptr<views::ViewController> controller,
                                           bool animated) {
    if (!isViewLoaded()) {
        performTransitionOperation(operation, std::move(controller), false);
        return;
    }
    // The queue belongs to this object, so its blocks hold the container weakly; a strong pointer
    // would keep it alive through its own queue.
    auto weak = base::weakSelf(this);
    enqueue([weak, operation, controller = std::move(controller), animated] {
        if (auto s = weak.lock()) s->performTransitionOperation(operation, controller, animated);
    });
}

void KpRevealViewController::pushFrontViewController(std::shared_ptr<views::ViewController> controller,
                                                     bool animated) {
    if (!isViewLoaded()) {
        performTransitionOperation(KpSlotFront, std::move(controller), false);
        return;
    }
    auto weak = base::weakSelf(this);
    if (!animated) {
        enqueue([weak, controller = std::move(controller)] {
            if (auto s = weak.lock()) s->performTransitionOperation(KpSlotFront, controller, false);
        });
        return;
    }
    int p = frontViewPosition_;
    // The front leaves on the side it already leans to, gets its new child while out of the way,
    // then slides home. From home the target is home itself: the first step takes no time and the
    // child changes in place.
    int target = p < KpFrontHome ? KpFrontLeftFar : p == KpFrontHome ? KpFrontHome : KpFrontRightFar;
    double t = toggleAnimationDuration;
    // One step, as from KpFrontRight to KpFrontRightFar, takes 0.8 of the toggle time: 0.2 seconds
    // for a toggle of 0.25. A front already at the target takes none.
    double first = std::abs(p - target) == 1 ? t * 0.8 : p == target ? 0 : t;
    enqueue([weak, target, first] {
        if (auto s = weak.lock()) s->setFrontViewPositionWithDuration(target, first);
    });
    enqueue([weak, controller = std::move(controller)] {
        if (auto s = weak.lock()) s->performTransitionOperation(KpSlotFront, controller, false);
    });
    enqueue([weak, t] {
        if (auto s = weak.lock()) s->setFrontViewPositionWithDuration(KpFrontHome, t);
    });
}

// Positions.

void KpRevealViewController::setFrontViewPosition(int position, bool animated) {
    if (!isViewLoaded()) {
        // loadView reads this back as the initial position. The slots are not checked here; the
        // first move falls back to home when the side has no controller.
        frontViewPosition_ = rearViewPosition_ = rightViewPosition_ = position;
        return;
    }
    double duration = animated ? toggleAnimationDuration : 0;
    auto weak = base::weakSelf(this);
    enqueue([weak, position, duration] {
        if (auto s = weak.lock()) s->setFrontViewPositionWithDuration(position, duration);
    });
}

void KpRevealViewController::revealToggleAnimated(bool animated) {
    int p = frontViewPosition_;
    setFrontViewPosition(p <= KpFrontHome ? KpFrontRight : KpFrontHome, animated);
}

void KpRevealViewController::rightRevealToggleAnimated(bool animated) {
    int p = frontViewPosition_;
    setFrontViewPosition(p >= KpFrontHome ? KpFrontLeft : KpFrontHome, animated);
}

// The queue.

void KpRevealViewController::enqueue(std::function<void()> block) {
    // Newest at the front, running block at the back. A block stays queued until its work calls
    // dequeue, so a non-empty queue means something is in progress, and a block that never leads
    // to a dequeue holds up whatever comes after it.
    animationQueue_.push_front(std::move(block));
    if (animationQueue_.size() == 1) {
        // A copy, because a block without a duration can call dequeue before it returns, which
        // pops and destroys the stored function while it is still running.
        auto run = animationQueue_.back();
        run();
    }
}

void KpRevealViewController::dequeue() {
    if (animationQueue_.empty()) return;
    animationQueue_.pop_back();
    if (!animationQueue_.empty()) {
        auto run = animationQueue_.back();
        run();
    }
}

// Moves.

void KpRevealViewController::setFrontViewPositionWithDuration(int position, double duration) {
    // The order matters. The side slots are prepared while frontViewPosition_ still holds the old
    // position; the front's turn then records the new one, and the layout in the animation block
    // moves the views to it. From home to KpFrontRight with width 260 and displacement 40, the
    // rear view starts at -40 and ends at 0 while the front goes from 0 to 260.
    auto rearDeployment = rearViewDeploymentForNewFrontViewPosition(position);
    auto rightDeployment = rightViewDeploymentForNewFrontViewPosition(position);
    auto frontDeployment = frontViewDeploymentForNewFrontViewPosition(position);
    auto weak = base::weakSelf(this);
    auto animations = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->setNeedsStatusBarAppearanceUpdate();
        // layoutSubviews does nothing while layout is disabled, so the flag is lifted for this one
        // pass and then put back as it was.
        bool suspended = s->contentView_->disableLayout();
        s->contentView_->setDisableLayout(false);
        s->contentView_->layoutSubviews();
        s->contentView_->setDisableLayout(suspended);
        if (auto d = s->currentDelegate()) d->revealControllerAnimateToPosition(*s, s->frontViewPosition_);
    };
    // The finished flag is ignored: an interrupted animation must still unload its views and
    // release the queue. The dequeue comes last, so the next block finds the slots settled.
    auto completion = [weak, rearDeployment, rightDeployment, frontDeployment](bool) {
        rearDeployment();
        rightDeployment();
        frontDeployment();
        if (auto s = weak.lock()) s->dequeue();
    };
    // Without a duration both halves run before this returns. The test also keeps zero out of 1 /
    // duration below, where 0.05 seconds gives an initial velocity of 20.
    if (duration <= 0) {
        animations();
        completion(true);
    } else if (toggleAnimationType == KpToggleEaseOut) {
        views::View::animate(duration, 0, views::AnimationOption::CurveEaseOut, animations, completion);
    } else {
        // The spring always lasts the toggle duration; the asked duration only sets its initial velocity.
        views::View::animateWithSpring(toggleAnimationDuration, 0, springDampingRatio, 1 / duration,
                                       views::AnimationOption::None, animations, completion);
    }
}

std::function<void()> KpRevealViewController::rearViewDeploymentForNewFrontViewPosition(int position) {
    if (!rear_ && position > KpFrontHome) position = KpFrontHome;
    // Appearance is judged against the position last recorded for this slot, not against the
    // front's. A drag calls this for each movement, and from the second call on the same side
    // nothing appears or disappears.
    int record = rearViewPosition_;
    bool appear = (record <= KpFrontHome || record == KpFrontUnset) && position > KpFrontHome;
    bool disappear = position <= KpFrontHome && record > KpFrontHome && record != KpFrontUnset;
    // Has to come before rearView() is read below, since it creates the slot view.
    if (appear) contentView_->prepareRearViewForPosition(position);
    rearViewPosition_ = position;
    auto deployment = deploymentForViewController(rear_, contentView_->rearView(), appear, disappear);
    std::weak_ptr<KpRevealView> view = contentView_;
    return [deployment, disappear, view] {
        deployment();
        if (auto v = view.lock(); v && disappear) v->unloadRearView();
    };
}

std::function<void()> KpRevealViewController::rightViewDeploymentForNewFrontViewPosition(int position) {
    // A left position without a right controller becomes home, so no empty slot view is created.
    if (!right_ && position < KpFrontHome) position = KpFrontHome;
    int record = rightViewPosition_;
    bool appear = record >= KpFrontHome && position < KpFrontHome;  // KpFrontUnset counts as above home
    bool disappear = position >= KpFrontHome && record < KpFrontHome;
    if (appear) contentView_->prepareRightViewForPosition(position);
    rightViewPosition_ = position;
    auto deployment = deploymentForViewController(right_, contentView_->rightView(), appear, disappear);
    std::weak_ptr<KpRevealView> view = contentView_;
    return [deployment, disappear, view] {
        deployment();
        if (auto v = view.lock(); v && disappear) v->unloadRightView();
    };
}

std::function<void()> KpRevealViewController::frontViewDeploymentForNewFrontViewPosition(int position) {
    // A side without a controller cannot be revealed, so the front goes home instead; the delegate
    // hears this corrected position, not the one asked for.
    if ((!right_ && position < KpFrontHome) || (!rear_ && position > KpFrontHome)) position = KpFrontHome;
    int old = frontViewPosition_;
    bool changing = old != position;
    auto inside = [](int p) { return p >= KpFrontLeftFar && p <= KpFrontRightFar; };
    bool appear = !inside(old) && inside(position);
    bool disappear = inside(old) && !inside(position);
    if (changing) {
        // Told before the field changes, so the container still reports the old position here; the
        // matching did-move comes after the animation. A move to the same position reports
        // neither.
        if (auto d = currentDelegate()) d->revealControllerWillMoveToPosition(*this, position);
    }
    frontViewPosition_ = position;
    auto deployment = deploymentForViewController(front_, contentView_->frontView(), appear, disappear);
    auto weak = base::weakSelf(this);
    return [deployment, changing, weak, position] {
        deployment();
        auto s = weak.lock();
        if (!s || !changing) return;
        if (auto d = s->currentDelegate()) d->revealControllerDidMoveToPosition(*s, position);
    };
}

std::function<void()> KpRevealViewController::deploymentForViewController(
    const std::shared_ptr<views::ViewController>& controller, const std::shared_ptr<views::View>& slotView,
    bool appear, bool disappear) {
    // An appearing child must be in place before the animation starts, while a disappearing one
    // has to stay visible until it ends. So the first is handled now and the second in the
    // returned function.
    if (appear) deployForViewController(controller, slotView);
    if (disappear && controller) {
        std::weak_ptr<views::ViewController> weak = controller;
        return [weak] {
            if (auto c = weak.lock(); c && c->isViewLoaded()) c->view()->removeFromSuperview();
        };
    }
    return [] {};
}

void KpRevealViewController::deployForViewController(const std::shared_ptr<views::ViewController>& controller,
                                                     const std::shared_ptr<views::View>& slotView) {
    // A side that isn't revealed has no slot view. Returning before view() is called avoids
    // loading the child's view early.
    if (!controller || !slotView) return;
    auto view = controller->view();
    view->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    view->setFrame(slotView->bounds());
    if (auto* scroll = dynamic_cast<views::ScrollView*>(view.get())) {
        // Clear of the status bar when the container lies under it.
        gfx::Rect statusBar{0, 0, views::Screen::main().bounds().width(), 20};
        gfx::Rect inWindow = contentView_->convertRectTo(contentView_->bounds(), nullptr);
        // The smaller side of the bar is its height, 20. A container at the top of the window gets
        // a top inset of 20, one starting at y = 64 gets 0; the other insets are cleared either
        // way.
        double top = inWindow.intersects(statusBar) ? std::min(statusBar.width(), statusBar.height()) : 0;
        auto inset = scroll->contentInset();
        inset.top = top;
        inset.left = inset.bottom = inset.right = 0;
        scroll->setContentInset(inset);
    }
    slotView->addSubview(view);
}

// Child replacement.

void KpRevealViewController::performTransitionOperation(int operation,
                                                        std::shared_ptr<views::ViewController> controller,
                                                        bool animated) {
    if (auto d = currentDelegate())
        d->revealControllerWillAddViewController(*this, controller.get(), operation, animated);
    std::shared_ptr<views::ViewController> old;
    std::shared_ptr<views::View> slotView;
    switch (operation) {
        case KpSlotRear:
            old = std::exchange(rear_, controller);
            if (contentView_) slotView = contentView_->rearView();
            break;
        case KpSlotRight:
            old = std::exchange(right_, controller);
            if (contentView_) slotView = contentView_->rightView();
            break;
        default:
            old = std::exchange(front_, controller);
            if (contentView_) slotView = contentView_->frontView();
            break;
    }
    // The incoming view is added here, on top of the outgoing one if the slot is showing; `finish`
    // removes the old one once the transition is over.
    auto finish = transitionFromViewController(old, controller, slotView);
    // The slot's controller may be replaced during the animation; the callbacks name the one asked for.
    auto* self = this;
    // A late completion learns from the weak pointer whether the container still exists. Before
    // loading, as in the constructor, no shared pointer is asked for; the callers here then pass
    // animated as false, so the completion runs inside this call, while `self` is valid.
    std::weak_ptr<KpRevealViewController> weak = isViewLoaded() ? base::strongSelf(this) : nullptr;
    bool loaded = isViewLoaded();
    auto completion = [self, weak, loaded, finish, controller, operation, animated] {
        if (loaded && !weak.lock()) return;
        finish();
        if (auto d = self->currentDelegate())
            d->revealControllerDidAddViewController(*self, controller.get(), operation, animated);
        self->dequeue();
    };
    if (!animated) {
        completion();
        return;
    }
    std::shared_ptr<views::AnimatedTransitioning> animator;
    if (auto d = currentDelegate())
        animator =
            d->revealControllerAnimationControllerForOperation(*this, operation, old.get(), controller.get());
    if (!animator) animator = std::make_shared<KpDefaultAnimationController>(replaceViewAnimationDuration);
    auto context = std::make_shared<KpContextTransitionObject>(base::strongSelf(this), slotView, old,
                                                               controller, completion);
    context->setAnimator(animator);
    // The context carries the completion for the animated case. An animator with no duration isn't
    // started, so the completion has to run here, or the queue would stay blocked.
    if (animator->transitionDuration(context.get()) > 0) {
        animator->animateTransition(*context);
    } else {
        completion();
    }
}

std::function<void()> KpRevealViewController::transitionFromViewController(
    const std::shared_ptr<views::ViewController>& from, const std::shared_ptr<views::ViewController>& to,
    const std::shared_ptr<views::View>& slotView) {
    // Setting the same child again, or clearing an empty slot, must leave views and parents alone;
    // otherwise the second half would remove the child that was just added.
    if (from == to) return [] {};
    if (to) {
        addChild(to);
        deployForViewController(to, slotView);
    }
    if (from) from->willMoveToParent(nullptr);
    auto* self = this;
    return [self, from, to] {
        if (from) {
            // isViewLoaded comes first because view() would load a view just to remove it.
            if (from->isViewLoaded() && from->view()->superview()) from->view()->removeFromSuperview();
            from->removeFromParent();
        }
        if (to) to->didMoveToParent(self);
    };
}

// Side rules.

void KpRevealViewController::getRevealWidth(double& width, double& overdraw, int symmetry) const {
    if (symmetry < 0) {
        width = rightViewRevealWidth;
        overdraw = rightViewRevealOverdraw;
    } else {
        width = rearViewRevealWidth;
        overdraw = rearViewRevealOverdraw;
    }
    // A negative width is a margin: -60 in a container 320 wide reveals 260. Before the content
    // view exists it stays negative.
    if (width < 0 && contentView_) width += contentView_->bounds().width();
}

void KpRevealViewController::getBounceBack(bool& bounce, bool& stableDrag, int symmetry) const {
    if (symmetry < 0) {
        bounce = bounceBackOnLeftOverdraw;
        stableDrag = stableDragOnLeftOverdraw;
    } else {
        bounce = bounceBackOnOverdraw;
        stableDrag = stableDragOnOverdraw;
    }
}

int KpRevealViewController::getAdjustedFrontViewPosition(int position, int symmetry) {
    // Reflects about home. Doing it twice gives the start back, so the same call turns a left
    // position into its right counterpart and a computed target back into a left one.
    return symmetry < 0 ? KpFrontHome + KpFrontHome - position : position;
}

void KpRevealViewController::getDragLocation(double& location, double& progress, double& overProgress) const {
    location = contentView_ ? contentView_->frontView()->frame().origin.x : 0;
    int symmetry = location < 0 ? -1 : 1;
    double width, overdraw;
    getRevealWidth(width, overdraw, symmetry);
    // With width 260 and overdraw 60, a front at 130 gives progress 0.5 and one at 290 an
    // overProgress of 0.5. overProgress is negative until the front passes the reveal width; the
    // sign of location tells the side.
    progress = std::fabs(location) / width;
    overProgress = (std::fabs(location) - width) / overdraw;
}

// The drag.

std::shared_ptr<views::PanGestureRecognizer> KpRevealViewController::panGestureRecognizer() {
    if (!panGestureRecognizer_) {
        auto weak = base::weakSelf(this);
        panGestureRecognizer_ =
            std::make_shared<KpRevealViewControllerPanGestureRecognizer>([weak](views::GestureRecognizer& r) {
                if (auto s = weak.lock()) s->handleRevealGesture(r);
            });
        panGestureRecognizer_->delegate = base::strongSelf(this);
        // Called for its effect: it loads the view, so that contentView_ exists on the next line.
        view();
        contentView_->frontView()->addGestureRecognizer(panGestureRecognizer_);
    }
    return panGestureRecognizer_;
}

bool KpRevealViewController::gestureRecognizerShouldBegin(views::GestureRecognizer& recognizer) {
    // A drag puts its own block in the queue and needs it to be the running one, so it cannot
    // start behind a move or a replacement.
    if (!animationQueue_.empty()) return false;
    if (&recognizer != panGestureRecognizer_.get()) return false;
    if (auto d = currentDelegate(); d && !d->revealControllerPanGestureShouldBegin(*this)) return false;
    auto recognizerView = recognizer.view();
    double lx = recognizer.locationInView(recognizerView.get()).x;
    double wv = recognizerView ? recognizerView->bounds().width() : 0;
    double border = draggableBorderWidth;
    // Zero or less lets a drag begin anywhere. With 30 in a view 320 wide, a touch at 25 or 295
    // passes and one at 100 doesn't, and an edge counts only if its side has a controller.
    if (border > 0) {
        bool fromRear = rear_ && lx <= border;
        bool fromRight = right_ && lx >= wv - border;
        if (!fromRear && !fromRight) return false;
    }
    double tx = panGestureRecognizer_->translationInView(contentView_.get()).x;
    // Away from home either direction is allowed, since one of them closes the open side.
    if (frontViewPosition_ == KpFrontHome) {
        if (tx > 0 && !rear_) return false;
        if (tx < 0 && !right_) return false;
    }
    return true;
}

bool KpRevealViewController::shouldRecognizeSimultaneously(views::GestureRecognizer& recognizer,
                                                           views::GestureRecognizer& other) {
    if (&recognizer != panGestureRecognizer_.get()) return false;
    auto d = currentDelegate();
    return d && d->revealControllerPanGestureRecognizerShouldRecognizeSimultaneously(*this, other);
}

void KpRevealViewController::handleRevealGesture(views::GestureRecognizer& recognizer) {
    if (swipeIgnored) return;
    auto& pan = static_cast<views::PanGestureRecognizer&>(recognizer);
    switch (recognizer.state()) {
        case views::GestureState::Began:
            handleRevealGestureStateBegan(pan);
            break;
        case views::GestureState::Changed:
            handleRevealGestureStateChanged(pan);
            break;
        case views::GestureState::Ended:
            handleRevealGestureStateEnded(pan);
            break;
        case views::GestureState::Cancelled:
            handleRevealGestureStateCancelled();
            break;
        default:
            break;
    }
}

void KpRevealViewController::handleRevealGestureStateBegan(views::PanGestureRecognizer&) {
    enqueue([] {});  // holds the queue for the whole drag
    panInitialFrontPosition_ = frontViewPosition_;
    contentView_->setUserInteractionEnabled(false);
    contentView_->setDisableLayout(true);
    if (auto d = currentDelegate()) {
        d->revealControllerPanGestureBegan(*this);
        double location, progress, over;
        getDragLocation(location, progress, over);
        d->revealControllerPanGestureBeganFromLocation(*this, location, progress, over);
    }
}

void KpRevealViewController::handleRevealGestureStateChanged(views::PanGestureRecognizer& recognizer) {
    // Translation counts from the touch, so the starting location is added: a front that began at
    // 260 and was pulled by -100 belongs at 160.
    double x = recognizer.translationInView(contentView_.get()).x +
               contentView_->frontLocationForPosition(panInitialFrontPosition_);
    if (x < 0) {
        if (!right_) x = 0;
        // The returned second half is called at once, as no animation lies between. Crossing home
        // thus opens the side being entered and unloads the one being left. Without a right
        // controller the call falls back to home and x is held at 0, which also skips the branch
        // below.
        rightViewDeploymentForNewFrontViewPosition(KpFrontLeft)();
        rearViewDeploymentForNewFrontViewPosition(KpFrontLeft)();
    }
    if (x > 0) {
        if (!rear_) x = 0;
        rightViewDeploymentForNewFrontViewPosition(KpFrontRight)();
        rearViewDeploymentForNewFrontViewPosition(KpFrontRight)();
    }
    contentView_->dragFrontViewToXLocation(x);
    if (auto d = currentDelegate()) {
        double location, progress, over;
        getDragLocation(location, progress, over);
        d->revealControllerPanGestureMovedToLocation(*this, location, progress, over);
    }
}

void KpRevealViewController::handleRevealGestureStateEnded(views::PanGestureRecognizer& recognizer) {
    double x = contentView_->frontView()->frame().origin.x;
    double v = recognizer.velocityInView(contentView_.get()).x;
    int symmetry = x < 0 ? -1 : 1;
    double width, overdraw;
    getRevealWidth(width, overdraw, symmetry);
    bool bounce, stable;
    getBounceBack(bounce, stable, symmetry);
    double a = x * symmetry;
    int target = KpFrontHome;
    double duration = toggleAnimationDuration;
    // A flick is decided by direction: outwards reveals, inwards closes, and the duration is the
    // distance left at the finger's speed. With width 260, a front at 100 and 800 points per
    // second, if that exceeds quickFlickVelocity, outwards leaves 160 and takes 0.2 seconds;
    // inwards leaves 100 and takes 0.125.
    if (std::fabs(v) > quickFlickVelocity) {
        double distance;
        if (v * symmetry > 0) {
            target = KpFrontRight;
            distance = width - a;
            if (a > width && !bounce && stable) {
                target = KpFrontRightFar;
                distance = width + overdraw - a;
            }
        } else {
            distance = a;
        }
        duration = std::fabs(distance / v);
    } else if (a > width * 0.5) {
        // Past half the reveal width the side opens. With width 260 and overdraw 60, 140 ends at
        // KpFrontRight; 295 returns home with bounce on, and goes to KpFrontRightFar with bounce
        // off and stable drag on, being beyond 290.
        target = KpFrontRight;
        if (a > width) {
            if (bounce) {
                target = KpFrontHome;
            } else if (stable && a > width + overdraw * 0.5) {
                target = KpFrontRightFar;
            }
        }
    }
    // The target was worked out for the right side; for a front left of home it is reflected to
    // the left.
    target = getAdjustedFrontViewPosition(target, symmetry);
    restoreUserInteraction();
    notifyPanGestureEnded();
    // Called directly and not through the queue: the drag's empty block is still at the back, and
    // the end of this move is what removes it. Queued, the move would wait for itself.
    setFrontViewPositionWithDuration(target, duration);
}

void KpRevealViewController::handleRevealGestureStateCancelled() {
    restoreUserInteraction();
    notifyPanGestureEnded();
    // The front slides back to where the drag started instead of staying where the finger left it; the
    // move's end advances the queue.
    setFrontViewPositionWithDuration(panInitialFrontPosition_, toggleAnimationDuration);
}

void KpRevealViewController::notifyPanGestureEnded() {
    auto d = currentDelegate();
    if (!d) return;
    double location, progress, over;
    // Measured before the closing slide begins, so the delegate gets the place where the finger
    // let go.
    getDragLocation(location, progress, over);
    d->revealControllerPanGestureEndedToLocation(*this, location, progress, over);
    d->revealControllerPanGestureEnded(*this);
}

void KpRevealViewController::restoreUserInteraction() {
    // The value noted in viewDidAppear, so a container whose interaction was off then doesn't come
    // out of a drag with it on.
    contentView_->setUserInteractionEnabled(userInteractionStore_);
    contentView_->setDisableLayout(false);
}

// Lookup and segues.

KpRevealViewController* revealViewController(const views::ViewController* controller) {
    // Starts at the parent, so a container never finds itself, and with nested containers the
    // innermost one wins.
    for (auto* p = controller ? controller->parent() : nullptr; p; p = p->parent()) {
        if (auto* reveal = dynamic_cast<KpRevealViewController*>(p)) return reveal;
    }
    return nullptr;
}

void KpRevealViewControllerSegueSetController::perform(views::StoryboardSegue& segue) {
    auto* container = dynamic_cast<KpRevealViewController*>(segue.source().get());
    if (!container) return;
    const auto& id = segue.identifier();
    int operation = id == "kp_front"   ? KpSlotFront
                    : id == "kp_rear"  ? KpSlotRear
                    : id == "kp_right" ? KpSlotRight
                                       : KpSlotNone;
    if (operation == KpSlotNone) return;
    // Called directly, so the slot is filled when this returns, even before the container's
    // content view exists.
    container->performTransitionOperation(operation, segue.destination(), false);
}

void KpRevealViewControllerSeguePushController::perform(views::StoryboardSegue& segue) {
    // The source may sit at any depth below the container; outside one the segue does nothing.
    if (auto* container = revealViewController(segue.source().get()))
        container->pushFrontViewController(segue.destination(), true);
}

}  // namespace murvel
