/*
 * Keeps a tree of views in step with their layers and carries layout, safe areas, hit testing,
 * drawing and block animations over it. Adding a view goes through attach(), which edits the
 * subview lists and the layer order between callbacks sent before and after the move. setFrame()
 * and setBounds() adjust subviews, mark layout as needed and pass safe area changes down;
 * layoutIfNeeded() later does the marked work from the parent downwards. Animation calls install
 * an AnimationContext while the caller's block runs, and a CompletionGroup ties the resulting
 * animations to the completion. Layout requests also feed a counter and a one-shot wake-up.
 */
#include "views/View.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/ThreadChecks.h"
#include "views/AnimationContext.h"
#include "views/CompletionGroup.h"
#include "views/GestureRecognizer.h"
#include "views/KeyframeAnimation.h"
#include "views/LayoutConstraint.h"
#include "views/LayoutRequests.h"
#include "views/MotionEffect.h"
#include "views/Screen.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace views {

namespace {
// Read when contextFor() builds a context, so switching it affects blocks started afterwards and
// leaves running animations alone.
bool animationsEnabled = true;
// Set by the base drawRect() and read by drawLayerContent() right after its call. Being per
// thread, a draw on one thread can't disturb the answer on another.
thread_local bool baseDrawCalled = false;
}  // namespace

// The layer gets a plain pointer back to its view, which the destructor clears again. Without a
// layer passed in, the view creates its own.
View::View(std::shared_ptr<Layer> layer) : layer_(layer ? std::move(layer) : Layer::create()) {
    layer_->view_ = this;
}

View::View(const gfx::Rect& frame, std::shared_ptr<Layer> layer) : View(std::move(layer)) {
    layer_->setFrame(frame);
}

// Constraints, subviews and the layer are shared and may outlive this view, while their pointers
// back to it are plain ones. They are cleared here so that none is left dangling.
View::~View() {
    for (auto& c : constraints_) c->setContainer(nullptr);
    for (auto& s : subviews_) s->superview_ = nullptr;
    layer_->view_ = nullptr;
}

// The old size is read before the layer changes, because resizeSubviews() needs the difference. A
// pure move skips the resizing but still checks the safe area, as a new position can bring the
// view under an inset.
void View::setFrame(const gfx::Rect& frame) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    gfx::Size old = bounds().size;
    layer_->setFrame(frame);
    bool resized = old != bounds().size;
    if (resized) resizeSubviews(old);
    updateSafeAreaInsets(resized);
}

void View::setBounds(const gfx::Rect& b) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    gfx::Size old = bounds().size;
    layer_->setBounds(b);
    if (old != bounds().size) {
        resizeSubviews(old);
        updateSafeAreaInsets(true);
    }
}

// Safe area.

namespace {

// How far `r` reaches past each edge of `safe` (one coordinate space), between 0 and r's extent.
gfx::EdgeInsets reachOutside(const gfx::Rect& r, const gfx::Rect& safe) {
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires. The
    // limit itself means an inset can't exceed the height or width of the rectangle.
    auto c = [](double v, double extent) { return std::clamp(v, 0.0, std::max(0.0, extent)); };
    return {c(safe.minY() - r.minY(), r.height()), c(safe.minX() - r.minX(), r.width()),
            c(r.maxY() - safe.maxY(), r.height()), c(r.maxX() - safe.maxX(), r.width())};
}

// `outer` inset by `insets`, reaching without end past every edge that has no inset.
gfx::Rect safeRect(const gfx::Rect& outer, const gfx::EdgeInsets& insets) {
    // An edge without an inset is pushed far out, so a view hanging over that edge of its parent
    // gets no inset from it. With a parent 800 high and a bottom inset of 34, the safe bottom is
    // 766: a subview spanning 700 to 800 gets 34, one ending at 770 gets 4. With no bottom inset,
    // a subview ending at 850 gets 0.
    constexpr double kFar = 1e9;
    double top = insets.top > 0 ? outer.minY() + insets.top : -kFar;
    double left = insets.left > 0 ? outer.minX() + insets.left : -kFar;
    double bottom = insets.bottom > 0 ? outer.maxY() - insets.bottom : kFar;
    double right = insets.right > 0 ? outer.maxX() - insets.right : kFar;
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

}  // namespace

// Recomputes the insets from the parent, or from the screen when this view is itself the window,
// and returns whether they changed. A detached view that is no window ends up with zero insets.
// The controller's additional insets are added only below a parent.
bool View::refreshSafeAreaInsets() {
    gfx::EdgeInsets now;
    auto parent = superview();
    if (parent) {
        now = reachOutside(frame(), safeRect(parent->bounds(), parent->safeAreaInsetsForSubviews()));
        if (controller_) {
            gfx::EdgeInsets extra = controller_->additionalSafeAreaInsets();
            now = {now.top + extra.top, now.left + extra.left, now.bottom + extra.bottom,
                   now.right + extra.right};
        }
    } else if (window() == this) {
        const Screen& screen = Screen::main();
        now = reachOutside(frame(), safeRect(screen.bounds(), screen.safeAreaInsets()));
    }
    if (now == safeAreaInsets_) return false;
    // Stored before the callbacks run, so they read the new value, and a nested refresh with the
    // same result stops at the comparison above.
    safeAreaInsets_ = now;
    setNeedsLayout();
    safeAreaInsetsDidChange();
    if (controller_) controller_->viewSafeAreaInsetsDidChange();
    return true;
}

// Goes down the tree only as far as something changed. Subviews depend on this view's size as well
// as its insets, so a resize must reach them even when the insets here stay the same; that is what
// geometryChanged forces.
void View::updateSafeAreaInsets(bool geometryChanged) {
    if (!refreshSafeAreaInsets() && !geometryChanged) return;
    // Iterates over a copy, because the inset callbacks may add or remove subviews.
    auto subs = subviews_;
    for (auto& s : subs) s->updateSafeAreaInsets(false);
}

// Expects the new bounds to be in place already and gets the old size from the caller. Layout is
// requested even when autoresizing is off.
void View::resizeSubviews(gfx::Size old) {
    setNeedsLayout();
    if (!autoresizesSubviews_) return;
    gfx::Size now = bounds().size;
    double dw = now.width - old.width, dh = now.height - old.height;
    for (auto& sub : subviews_) {
        unsigned m = sub->autoresizingMask_;
        if (m == Autoresizing::None) continue;
        gfx::Rect f = sub->frame();
        // Share the change among the flexible parts in proportion to their sizes.
        auto distribute = [](double delta, double lead, double size, double trail, bool fl, bool fs, bool ft,
                             double& outLead, double& outSize) {
            // Only the flexible parts count towards the total. Growing from 100 to 150 wide, a
            // subview at x 10 with width 60 leaves a right margin of 30; if width and right margin
            // are flexible, the total is 90, so the width gains 50 * 60 / 90, about 33.3, and x
            // stays 10. The right margin takes the rest without being computed.
            double total = (fl ? lead : 0) + (fs ? size : 0) + (ft ? trail : 0);
            int count = fl + fs + ft;
            outLead = lead;
            outSize = size;
            if (count == 0) return;
            auto share = [&](bool flex, double part) {
                if (!flex) return 0.0;
                // When the flexible parts add up to nothing there are no proportions to follow, so
                // the change is split evenly; this also avoids dividing by zero.
                return total > 0 ? delta * part / total : delta / count;
            };
            outLead = lead + share(fl, lead);
            outSize = size + share(fs, size);
        };
        double x, w, y, h;
        distribute(dw, f.minX(), f.width(), old.width - f.maxX(), m & Autoresizing::FlexibleLeftMargin,
                   m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, x, w);
        distribute(dh, f.minY(), f.height(), old.height - f.maxY(), m & Autoresizing::FlexibleTopMargin,
                   m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, y, h);
        // Going through setFrame() makes the subview resize its own subviews in turn.
        sub->setFrame({x, y, w, h});
    }
}

void View::setBackgroundColor(std::optional<gfx::Color> color) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    backgroundColor_ = color;
    layer_->setBackgroundColor(color.value_or(gfx::Color::clear()));
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    // Indexed by the numeric value of the mode, so the order must match the ContentMode
    // enumeration, and a new mode needs an entry at its place.
    static const char* gravities[] = {
        "resize", "resizeAspect", "resizeAspectFill", "resize",   "center",     "top",        "bottom",
        "left",   "right",        "topLeft",          "topRight", "bottomLeft", "bottomRight"};
    layer_->setContentsGravity(gravities[static_cast<int>(mode)]);
}

// The nearest colour set on the view or one of its ancestors wins; the fixed blue applies when the
// whole chain has none.
gfx::Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
    }
    return gfx::Color::fromRGB255(0, 122, 255);
}

void View::setTintColor(std::optional<gfx::Color> color) {
    tintColor_ = color;
    propagateTintChange();
}

void View::propagateTintChange() {
    tintColorDidChange();
    for (auto& s : subviews_) {
        // A subview with its own colour shields itself and its whole subtree, since tintColor()
        // stops its search there.
        if (!s->tintColor_) s->propagateTintChange();
    }
}

// The mask view isn't in subviews_, so maskView_ is what holds on to it; the layer is handed only
// the mask's layer.
void View::setMaskView(std::shared_ptr<View> mask) {
    maskView_ = std::move(mask);
    layer_->setMask(maskView_ ? maskView_->layer_ : nullptr);
}

// Searches depth first, this view before its subviews and back to front among them, so the first
// match in that order is returned when tags repeat.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& s : subviews_) {
        if (auto found = s->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// Hierarchy.

namespace {
// Masks hang beside the sublayers, not among them, so they need their own descent.
void stopAnimationsInTree(Layer& layer) {
    if (!layer.animationKeys().empty()) layer.removeAllAnimations();
    for (auto& sub : layer.sublayers()) stopAnimationsInTree(*sub);
    if (layer.mask()) stopAnimationsInTree(*layer.mask());
}
}  // namespace

// Climbs to the root and asks it. A plain view at the root answers null, so a non-null result has
// to come from a root type with its own window().
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return v == this ? nullptr : v->window();
}

// Runs once before and once after a move, with the same pair of windows both times. Moves within
// one window, or between two detached trees, tell nobody. The controller hears only of the
// finished change.
void View::notifyWindowChange(Window* oldWindow, Window* newWindow, bool after) {
    if (oldWindow == newWindow) return;
    if (after) {
        didMoveToWindow();
        if (controller_) controller_->viewWindowChanged(newWindow != nullptr);
    } else {
        willMoveToWindow(newWindow);
    }
    for (auto& s : subviews_) s->notifyWindowChange(oldWindow, newWindow, after);
}

void View::attach(const std::shared_ptr<View>& view, size_t index) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    // The descendant test rejects putting an ancestor under its own descendant, which would close
    // a loop and make every walk along superview_ endless.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Both windows are read before any link changes: window() follows superview_, so the old one
    // couldn't be found afterwards.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    auto keep = view;
    if (view->superview_ != this) view->willMoveToSuperview(this);
    view->notifyWindowChange(oldWindow, newWindow, false);
    if (View* old = view->superview_) {
        auto& list = old->subviews_;
        auto it = std::find(list.begin(), list.end(), view);
        if (it != list.end()) {
            size_t oldIndex = static_cast<size_t>(it - list.begin());
            // Taking the view out of the same list shifts later entries down by one. Moving A in
            // [A, B, C] to index 2, just below C, leaves [B, C] after the erase; index 1 then
            // gives [B, A, C], where 2 would put A above C.
            if (old == this && oldIndex < index) --index;
            if (old != this) old->willRemoveSubview(view.get());
            list.erase(it);
        }
    }
    view->superview_ = this;
    // Indexes past the end mean the front.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    // Sublayers of a view: its subviews' layers in subview order, above any stand-alone sublayers they
    // follow.
    const Layer* after = index > 0 ? subviews_[index - 1]->layer_.get() : nullptr;
    // The layer is placed relative to a neighbouring subview's layer and not by index, because
    // stand-alone sublayers make the two lists count differently. The neighbour below is
    // preferred, then the one above; a sole subview goes on top.
    if (after) {
        layer_->insertSublayerAbove(view->layer_, after);
    } else if (index + 1 < subviews_.size()) {
        layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_.get());
    } else {
        layer_->addSublayer(view->layer_);
    }
    view->didMoveToSuperview();
    view->notifyWindowChange(oldWindow, newWindow, true);
    // Must follow the relinking, since the insets are computed from the new superview.
    view->updateSafeAreaInsets(false);
    didAddSubview(view.get());
    setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) {
    attach(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    attach(view, index);
}

// An unknown sibling puts the view at the back.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    attach(view, it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin()));
}

// An unknown sibling puts the view at the front.
void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    attach(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    // The list may hold the last reference, so a copy keeps the view alive across the erase.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    keep->layer_->removeFromSuperlayer();
    layer_->addSublayer(keep->layer_);
}

void View::sendSubviewToBack(const View* view) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    // Index 0 is the bottom of the whole layer list, beneath stand-alone sublayers too.
    layer_->insertSublayer(keep->layer_, 0);
}

void View::exchangeSubviews(size_t a, size_t b) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
    std::swap(subviews_[a], subviews_[b]);
    auto& la = subviews_[a]->layer_;
    auto& lb = subviews_[b]->layer_;
    auto& sub = layer_->sublayers_;
    auto ia = std::find(sub.begin(), sub.end(), la), ib = std::find(sub.begin(), sub.end(), lb);
    // The two layers trade places where they are, which leaves stand-alone sublayers between them
    // untouched. Their positions are looked up because they needn't equal a and b.
    if (ia != sub.end() && ib != sub.end()) std::iter_swap(ia, ib);
}

// Unlinks the view between the callbacks before and after; does nothing without a superview.
void View::removeFromSuperview() {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    View* parent = superview_;
    if (!parent) return;
    // The parent's list may be the last owner, and the steps after the erase still use this
    // object.
    auto keep = shared_from_this();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    notifyWindowChange(oldWindow, nullptr, false);
    parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superview_ = nullptr;
    layer_->removeFromSuperlayer();
    // Off the tree nothing is on screen to animate: running animations end unfinished.
    stopAnimationsInTree(*layer_);
    didMoveToSuperview();
    notifyWindowChange(oldWindow, nullptr, true);
    parent->setNeedsLayout();
    // With superview_ gone, insets taken from the old parent fall back to zero here.
    updateSafeAreaInsets(false);
    if (Responder::currentFirstResponder()) {
        // Checked after the unlinking: the removed subtree is still whole, so a responder anywhere
        // inside it is found and gives up its role.
        if (auto* v = Responder::currentFirstResponder()->asView(); v && v->isDescendantOf(this)) {
            v->resignFirstResponder();
        }
    }
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

// Layout.

namespace {
std::atomic<uint64_t> layoutRequests{0};
}  // namespace

void View::setNeedsLayout() {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    needsLayout_ = true;
    // Relaxed order is enough for a bare count that publishes no other data; a caller can compare
    // two readings to see whether layout was requested in between.
    layoutRequests.fetch_add(1, std::memory_order_relaxed);
    changeHappened();
}

uint64_t layoutRequestCounter() {
    return layoutRequests.load(std::memory_order_relaxed);
}

namespace {
// The armed wake-up: `armed` is read on every change, the function only when it fires.
std::atomic<bool> wakeArmed{false};
std::mutex wakeMutex;
std::function<void()> wakeOnChange;
}  // namespace

// Holds one function at a time, so a new one replaces the old. An empty function disarms the
// wake-up.
void wakeOnNextChange(std::function<void()> wake) {
    std::lock_guard lock(wakeMutex);
    wakeOnChange = std::move(wake);
    wakeArmed.store(static_cast<bool>(wakeOnChange));
}

void cancelWakeOnChange() {
    // Declared before the lock so that it is destroyed after the unlock: whatever the function
    // captured is then released outside the mutex.
    std::function<void()> dropped;
    std::lock_guard lock(wakeMutex);
    wakeArmed.store(false);
    dropped = std::exchange(wakeOnChange, nullptr);
}

void changeHappened() {
    // The plain load keeps the usual unarmed case cheap. The exchange lets just one of several
    // threads go on, so one arming fires at most once.
    if (!wakeArmed.load(std::memory_order_relaxed) || !wakeArmed.exchange(false)) return;
    std::function<void()> wake;
    {
        std::lock_guard lock(wakeMutex);
        wake = std::exchange(wakeOnChange, nullptr);
    }
    // The function may be gone if a cancel came between the exchange and the lock. It is queued
    // and not called here, so it runs outside the change that set it off.
    if (wake) base::DispatchQueue::main()->async(std::move(wake));
}

void View::layoutIfNeeded() {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    // Cheap, and catches what no frame change announces (the screen's insets, a scrolled superview).
    refreshSafeAreaInsets();
    if (needsLayout_) {
        // Cleared before the work, so that a request made during layout stays set for another pass
        // and isn't wiped at the end.
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        // Constraints are applied after layoutSubviews(), so where both place the same thing the
        // constraints have the last word.
        applyConstraints();
        if (controller_) controller_->viewDidLayoutSubviews();
    }
    // Subviews follow after this view has placed them, even when it needed no layout itself, since
    // a request marks only the view it was made on. The copy allows layout code to change the
    // hierarchy.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::layoutSubviews() {}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    if (!constraint) return;
    constraint->setContainer(this);
    constraints_.push_back(constraint);
    setNeedsLayout();
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    auto it = std::find_if(constraints_.begin(), constraints_.end(),
                           [&](auto& c) { return c.get() == constraint; });
    if (it == constraints_.end()) return;
    (*it)->setContainer(nullptr);
    constraints_.erase(it);
    setNeedsLayout();
}

// Each constraint is applied, losers with winning set to false, and its own active state plays no
// part in that flag. For one item and attribute with active priorities 750, 1000 and 1000 in
// order, the first loses to a stronger one in the second loop, the second wins, and the third
// loses in the first loop to its earlier equal.
void View::applyConstraints() {
    auto list = constraints_;
    for (auto& c : list) {
        // The strongest active constraint on the same item and attribute wins; the first of equals.
        bool winning = true;
        for (auto& other : list) {
            if (other == c) break;
            if (other->isActive() && other->item() == c->item() && other->attribute() == c->attribute() &&
                other->priority() >= c->priority()) {
                winning = false;
            }
        }
        for (auto& other : list) {
            if (other != c && other->isActive() && other->item() == c->item() &&
                other->attribute() == c->attribute() && other->priority() > c->priority()) {
                winning = false;
            }
        }
        c->apply(*this, winning);
    }
}

// The proposed size is ignored here. A negative intrinsic dimension means there is none and keeps
// the current one: intrinsic (-1, 20) in bounds of 100 by 50 gives 100 by 20.
gfx::Size View::sizeThatFits(gfx::Size) const {
    gfx::Size intrinsic = intrinsicContentSize();
    gfx::Size current = bounds().size;
    return {intrinsic.width >= 0 ? intrinsic.width : current.width,
            intrinsic.height >= 0 ? intrinsic.height : current.height};
}

void View::sizeToFit() {
    gfx::Size fit = sizeThatFits(bounds().size);
    gfx::Rect f = frame();
    setFrame({f.origin, fit});
}

// Hit testing.

bool View::pointInside(gfx::Point point, const Event*) const {
    return bounds().contains(point);
}

// Takes the point in this view's own coordinates. A refusal here hides the whole subtree, so
// subviews sticking out of the bounds aren't hit beyond them unless pointInside() is overridden.
std::shared_ptr<View> View::hitTest(gfx::Point point, const Event* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    if (layer_->blocksInteraction(currentMediaTime())) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Front to back as drawn: a higher zPosition draws above, then the later subview above the earlier one.
    auto tryFromFront = [&](const std::vector<std::shared_ptr<View>>& ordered) -> std::shared_ptr<View> {
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
            gfx::Point local = (*it)->layer_->pointFromSuperlayer(point);
            if (auto hit = (*it)->hitTest(local, event)) return hit;
        }
        return nullptr;
    };
    // Sorting needs a copy of the list, so it is done only when a subview has a zPosition other
    // than 0.
    bool layered = std::any_of(subviews_.begin(), subviews_.end(),
                               [](auto& sub) { return sub->layer_->zPosition() != 0; });
    std::shared_ptr<View> hit;
    if (!layered) {
        hit = tryFromFront(subviews_);
    } else {
        auto ordered = subviews_;
        // Stable, so equal heights keep subview order. With A, B, C at 0, 5, 0 the sorted order is
        // A, C, B, and the search from the back of the list tries B, C, A.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](auto& a, auto& b) { return a->layer_->zPosition() < b->layer_->zPosition(); });
        hit = tryFromFront(ordered);
    }
    return hit ? hit : shared_from_this();
}

// Conversions.

gfx::Point View::convertPointTo(gfx::Point p, const View* to) const {
    return layer_->convertPointTo(p, to ? to->layer_.get() : nullptr);
}

gfx::Point View::convertPointFrom(gfx::Point p, const View* from) const {
    return layer_->convertPointFrom(p, from ? from->layer_.get() : nullptr);
}

gfx::Rect View::convertRectTo(const gfx::Rect& r, const View* to) const {
    return layer_->convertRectTo(r, to ? to->layer_.get() : nullptr);
}

gfx::Rect View::convertRectFrom(const gfx::Rect& r, const View* from) const {
    return layer_->convertRectFrom(r, from ? from->layer_.get() : nullptr);
}

// Drawing.

void View::drawRect(gfx::Context&, const gfx::Rect&) {
    baseDrawCalled = true;
}

void View::drawLayerContent(gfx::Context& context) {
    // The drawing_ flag stops a drawRect() that leads back here from recursing.
    if (!drawsContent_ || drawing_) return;
    drawing_ = true;
    baseDrawCalled = false;
    drawRect(context, bounds());
    // Found out by trying once: when the base ran, later calls return at the top.
    if (baseDrawCalled) drawsContent_ = false;
    drawsContentKnown_ = true;
    drawing_ = false;
}

// Gestures.

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    if (!recognizer) return;
    // A recognizer belongs to one view at a time. Removal clears its view, so it has to come
    // before setView() below; it also keeps a repeated add from listing the recognizer twice.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    recognizers_.push_back(recognizer);
    recognizer->setView(base::weakSelf(this));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    MURVEL_CHECK_MAIN_QUEUE("views::View");
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    // Keeps the recognizer alive for setView() should the list hold the last reference.
    auto keep = *it;
    recognizers_.erase(it);
    keep->setView({});
}

void View::addMotionEffect(std::shared_ptr<MotionEffect> effect) {
    if (effect) motionEffects_.push_back(std::move(effect));
}

void View::removeMotionEffect(const MotionEffect* effect) {
    std::erase_if(motionEffects_, [&](const auto& e) { return e.get() == effect; });
}

// A view's controller comes before its superview in the responder chain.
Responder* View::nextResponder() const {
    if (controller_) return controller_;
    if (superview_) return superview_;
    return nullptr;
}

// Animation blocks.

namespace {

TimingFunction curveFor(AnimationOptions options) {
    // The curve sits in bits 16 to 19 of the options, so 3 shifted left by 16 picks linear; values
    // without a case ease in and out.
    switch ((options >> 16) & 0xF) {
        case 1:
            return TimingFunction::easeIn();
        case 2:
            return TimingFunction::easeOut();
        case 3:
            return TimingFunction::linear();
        case 7:
            return TimingFunction(0.17, 0.59, 0.4, 0.77);  // the keyboard's curve
        default:
            return TimingFunction::easeInEaseOut();
    }
}

void runBlock(AnimationContext& context, const std::function<void()>& animations,
              std::function<void(bool)> completion) {
    // The group must be in the context before the block runs so that changes made there can join
    // it. It is closed once the scope has ended, when the block can add no more.
    context.group = std::make_shared<CompletionGroup>(std::move(completion));
    {
        AnimationContext::Scope scope(context);
        if (animations) animations();
    }
    context.group->close();
}

AnimationContext contextFor(double duration, double delay, AnimationOptions options) {
    AnimationContext c;
    c.duration = duration;
    c.delay = delay;
    c.curve = curveFor(options);
    c.allowUserInteraction = options & AnimationOption::AllowUserInteraction;
    c.repeat = options & AnimationOption::Repeat;
    c.autoreverse = options & AnimationOption::Autoreverse;
    c.animationsDisabled = !animationsEnabled;
    // Blocks run inside a driven time line (a property animator, an interactive transition) join it.
    if (auto outer = AnimationContext::current()) {
        // Disabling is inherited, so an animate() nested inside performWithoutAnimation() stays
        // unanimated too.
        if (outer->animationsDisabled) c.animationsDisabled = true;
        if (outer->timeSource) {
            c.timeSource = outer->timeSource;
            c.recorded = outer->recorded;
        }
    }
    return c;
}

struct KeyframeCollector {
    struct Track {
        // The plain pointer only identifies the layer while changes are collected; later use goes
        // through the weak one, as the layer may be gone by then.
        Layer* layer;
        std::weak_ptr<Layer> weak;
        std::string keyPath;
        AnimatableValue initial;
        std::vector<std::tuple<double, double, AnimatableValue>> frames;  // start, duration, value
    };
    std::vector<Track> tracks;
    double start = 0, length = 1;
};
// Set only while the block of an animateKeyframes() call runs, which is how addKeyframe() knows
// its collector. The previous value is put back afterwards, so such calls can nest.
KeyframeCollector* activeKeyframes = nullptr;

}  // namespace

void View::animate(double duration, double delay, AnimationOptions options,
                   const std::function<void()>& animations, std::function<void(bool)> completion) {
    AnimationContext context = contextFor(duration, delay, options);
    runBlock(context, animations, std::move(completion));
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOption::None, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                             AnimationOptions options, const std::function<void()>& animations,
                             std::function<void(bool)> completion) {
    AnimationContext context = contextFor(duration, delay, options);
    context.spring = SpringTiming::forDuration(duration, dampingRatio, initialVelocity);
    runBlock(context, animations, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, AnimationOptions options,
                            const std::function<void()>& animations, std::function<void(bool)> completion) {
    KeyframeCollector collector;
    KeyframeCollector* outer = activeKeyframes;
    activeKeyframes = &collector;
    {
        // Changes outside any keyframe span the whole run.
        AnimationContext collect;
        collect.collectOnly = true;
        collect.recorded = [&](Layer& layer, std::string_view key, const AnimatableValue& from,
                               const AnimatableValue& to) {
            // There is one track per layer and key path. Its first change supplies the starting
            // value; later ones only append frames.
            auto it = std::find_if(collector.tracks.begin(), collector.tracks.end(),
                                   [&](auto& t) { return t.layer == &layer && t.keyPath == key; });
            if (it == collector.tracks.end()) {
                collector.tracks.push_back({&layer, layer.weak_from_this(), std::string(key), from, {}});
                it = collector.tracks.end() - 1;
            }
            it->frames.emplace_back(collector.start, collector.length, to);
        };
        AnimationContext::Scope scope(collect);
        if (animations) animations();
    }
    activeKeyframes = outer;
    AnimationContext context = contextFor(duration, delay, options);
    context.group = std::make_shared<CompletionGroup>(std::move(completion));
    // When animations are off or there is no duration, nothing is added and the group closes
    // empty.
    if (!context.animationsDisabled && duration > 0) {
        for (auto& track : collector.tracks) {
            auto layer = track.weak.lock();
            if (!layer) continue;
            auto anim = KeyframeAnimation::withKeyPath(track.keyPath);
            std::stable_sort(track.frames.begin(), track.frames.end(),
                             [](auto& a, auto& b) { return std::get<0>(a) < std::get<0>(b); });
            AnimatableValue current = track.initial;
            anim->values.push_back(current);
            anim->keyTimes.push_back(0);
            for (auto& [start, length, value] : track.frames) {
                // A gap before a keyframe is filled by repeating the current value at its start,
                // so the value holds and doesn't drift. Going from 0 to 10 with start 0.5 and
                // length 0.25 gives values 0, 0, 10, 10 at times 0, 0.5, 0.75, 1.
                if (start > anim->keyTimes.back()) {
                    anim->values.push_back(current);
                    anim->keyTimes.push_back(start);
                }
                current = value;
                anim->values.push_back(value);
                anim->keyTimes.push_back(std::min(1.0, start + length));
            }
            if (anim->keyTimes.back() < 1) {
                anim->values.push_back(current);
                anim->keyTimes.push_back(1);
            }
            anim->duration = duration;
            // With a driven time line the delay counts from that line's zero; otherwise from now
            // in the layer's own time.
            anim->beginTime = context.timeSource ? delay : layer->localTime(currentMediaTime()) + delay;
            anim->timeSource = context.timeSource;
            anim->timingFunction = context.curve;
            anim->fillMode = FillMode::Backwards;
            anim->allowsUserInteraction = context.allowUserInteraction;
            if (context.repeat) anim->repeatCount = Animation::infinity;
            anim->autoreverses = context.autoreverse;
            // Each add() is paired with a done() from the stop handler, whose captured reference
            // keeps the group alive after this call returns.
            context.group->add();
            anim->stopHandlers.push_back([g = context.group](bool finished) { g->done(finished); });
            layer->addAnimation(anim, track.keyPath);
        }
    }
    context.group->close();
}

// Start and length are fractions of the whole run, also in a nested keyframe, which isn't scaled
// to the one around it. Outside animateKeyframes() the changes simply run.
void View::addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& changes) {
    if (!activeKeyframes) {
        if (changes) changes();
        return;
    }
    double s = activeKeyframes->start, l = activeKeyframes->length;
    activeKeyframes->start = relativeStart;
    activeKeyframes->length = relativeDuration;
    if (changes) changes();
    // Restored so that later changes in the enclosing block get their own span back.
    activeKeyframes->start = s;
    activeKeyframes->length = l;
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    AnimationContext context;
    context.animationsDisabled = true;
    AnimationContext::Scope scope(context);
    if (changes) changes();
}

void View::transition(const std::shared_ptr<View>&, double duration, AnimationOptions options,
                      const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, options, animations, std::move(completion));
}

bool View::areAnimationsEnabled() {
    return animationsEnabled;
}
void View::setAnimationsEnabled(bool enabled) {
    animationsEnabled = enabled;
}

}  // namespace views
