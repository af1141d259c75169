/*
 * Keeps one root controller's view in the window, works out which scroll view a status bar tap
 * moves, and routes touches. When fingers land, each touch is bound to its hit view and to
 * recognizers gathered from that view upwards; later phases reuse those bindings without hit
 * testing again. Recognizers get an event before the views do, so a gesture recognized in it can
 * already turn the view's share into a cancellation. The finger list, recognizer list and
 * cancelled touches are shared state that lasts until a finger lands with no other down.
 */
#include "views/Window.h"

#include <algorithm>

#include "base/SharedSelf.h"
#include "views/Application.h"
#include "views/GestureRecognizer.h"
#include "views/Screen.h"
#include "views/ScrollView.h"
#include "views/ViewController.h"

namespace views {

Window::Window(const gfx::Rect& frame) : View(frame) {
    refreshSafeAreaInsets();
}
Window::Window() : Window(Screen::main().bounds()) {}
Window::~Window() = default;

// Null when no source is set or when the scale is zero, negative or NaN, so the source never has
// to divide by such a scale.
std::shared_ptr<gfx::Image> Window::presentedPicture(const gfx::Rect& rect, double scale) const {
    return presented_ && scale > 0 ? presented_(rect, scale) : nullptr;
}

std::shared_ptr<Window> Window::create(const gfx::Rect& frame) {
    auto w = std::make_shared<Window>(frame);
    return w;
}

// Swaps the root view, telling the controllers about appearance just when the window is on screen.
// A null controller leaves the window empty.
void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ == controller) return;
    bool visible = !isHidden() && Application::shared().hasWindow(this);
    if (root_) {
        if (visible) root_->beginAppearanceTransition(Disappearing, NotAnimated);
        root_->view()->removeFromSuperview();
        if (visible) root_->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    if (visible) root_->beginAppearanceTransition(Appearing, NotAnimated);
    addSubview(v);
    // Layout runs before the appearance transition ends, so the controller finishes appearing with
    // its view already sized to the window.
    v->layoutIfNeeded();
    if (visible) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    // Read before the next lines unhide and register the window; afterwards it would be true every
    // time and the root would never be told that it appears.
    bool wasVisible = Application::shared().hasWindow(this) && !isHidden();
    setHidden(false);
    Application::shared().addWindow(base::strongSelf(this));
    makeKey();
    if (!wasVisible && root_) {
        root_->beginAppearanceTransition(Appearing, NotAnimated);
        layoutIfNeeded();
        root_->endAppearanceTransition();
    }
}

void Window::makeKey() {
    Application::shared().addWindow(base::strongSelf(this));
    Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

Responder* Window::nextResponder() const {
    return &Application::shared();
}

namespace {
// `visible`: what of the window the views above `view` leave to it (their clipping and the window's bounds).
void collectScrollsToTop(View& view, const gfx::Rect& visible,
                         std::vector<std::shared_ptr<ScrollView>>& found) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    // In the same coordinates as the window's bounds that statusBarTapped passes in, so the two
    // rectangles can be intersected.
    gfx::Rect area = view.convertRectTo(view.bounds(), nullptr).intersection(visible);
    // Only a view with something of it on screen that the status bar could move counts: a collapsed list
    // (no height) or a strip that scrolls sideways only does not keep the one below it from going to the top.
    if (auto* scroll = dynamic_cast<ScrollView*>(&view);
        scroll && scroll->scrollsToTop && !area.isEmpty() && scroll->scrollsVertically()) {
        found.push_back(std::static_pointer_cast<ScrollView>(scroll->shared_from_this()));
    }
    // A view that does not clip passes on its parent's area, since its subviews may show outside
    // it. A 100-point-high view that does not clip can still have a visible list at y = 200.
    const gfx::Rect& inside = view.clipsToBounds() ? area : visible;
    if (inside.isEmpty()) return;
    for (auto& sub : view.subviews()) collectScrollsToTop(*sub, inside, found);
}
}  // namespace

bool Window::statusBarTapped() {
    std::vector<std::shared_ptr<ScrollView>> found;
    gfx::Rect visible = convertRectTo(bounds(), nullptr);
    for (auto& sub : subviews()) collectScrollsToTop(*sub, visible, found);
    return found.size() == 1 && found.front()->scrollToTopFromStatusBar();
}

void Window::sendTouches(TouchPhase phase, const TouchSet& touches, double timestamp) {
    // Holds the window until the call returns, even if a handler drops the last other reference to
    // it.
    auto self = shared_from_this();
    if (phase == TouchPhase::Began) {
        if (active_.empty()) {
            // A new sequence: recognizers that ended in the last one start over.
            for (auto& r : sequence_) {
                if (r->isFinished()) r->reset();
            }
            std::erase_if(sequence_, [](auto& r) { return !r->isActive(); });
            cancelledForView_.clear();
        }
        for (auto& t : touches) {
            t->window = std::static_pointer_cast<Window>(self);
            t->phase = TouchPhase::Began;
            t->timestamp = timestamp;
            auto hit = hitTest(convertPointFrom(t->locationInWindow, nullptr), nullptr);
            t->view = hit;
            t->gestureRecognizers.clear();
            // Walking up from the hit view puts the deepest view's recognizers first among those
            // newly added, and delivery follows that order.
            for (View* v = hit.get(); v; v = v->superview().get()) {
                for (auto& r : v->gestureRecognizers()) {
                    if (!r->isEnabled()) continue;
                    if (auto d = r->delegate.lock(); d && !d->shouldReceiveTouch(*r, *t)) continue;
                    // Covers a finger that lands while others are still down, when the restart
                    // above is skipped.
                    if (r->isFinished()) r->reset();
                    t->gestureRecognizers.push_back(r);
                    // Two fingers on one view share its recognizer: it is listed once and gets
                    // both touches in a single call.
                    if (std::find(sequence_.begin(), sequence_.end(), r) == sequence_.end())
                        sequence_.push_back(r);
                }
            }
            active_.push_back(t);
        }
        // Rebuilt for the whole sequence because a new finger may have added recognizers. Weak
        // references keep competitors from owning each other.
        std::vector<std::weak_ptr<GestureRecognizer>> all(sequence_.begin(), sequence_.end());
        for (auto& r : sequence_) r->setCompetitors(all);
    } else {
        for (auto& t : touches) {
            t->phase = phase;
            t->timestamp = timestamp;
        }
    }

    Event event;
    event.timestamp = timestamp;
    // Includes fingers that are ending now, as they leave the active list after delivery.
    event.allTouches = active_;

    // A copy, so a handler that changes the sequence does not disturb this loop.
    auto recognizers = sequence_;
    for (auto& r : recognizers) {
        TouchSet mine;
        for (auto& t : touches) {
            for (auto& w : t->gestureRecognizers) {
                if (w.lock() == r) mine.push_back(t);
            }
        }
        if (mine.empty() || !r->isEnabled()) continue;
        switch (phase) {
            case TouchPhase::Began:
                r->touchesBegan(mine, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                r->touchesMoved(mine, event);
                break;
            case TouchPhase::Ended:
                r->touchesEnded(mine, event);
                break;
            case TouchPhase::Cancelled:
                r->touchesCancelled(mine, event);
                break;
        }
    }

    deliverToViews(phase, touches, event);

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto& t : touches) active_.erase(std::remove(active_.begin(), active_.end(), t), active_.end());
    }
    // Done last, so handlers can still measure the movement since the previous event.
    for (auto& t : touches) t->previousLocationInWindow = t->locationInWindow;
}

void Window::deliverToViews(TouchPhase phase, const TouchSet& touches, const Event& event) {
    auto isCancelled = [&](const std::shared_ptr<Touch>& t) {
        return std::any_of(cancelledForView_.begin(), cancelledForView_.end(),
                           [&](auto& w) { return w.lock() == t; });
    };
    // Group by view, keeping the order in which views first appear.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    TouchSet toCancel;
    for (auto& t : touches) {
        // Once cancelled, a touch sends its view nothing more, not even its end.
        if (isCancelled(t)) continue;
        bool recognized =
            std::any_of(t->gestureRecognizers.begin(), t->gestureRecognizers.end(), [](auto& w) {
                auto r = w.lock();
                return r && r->cancelsTouchesInView() &&
                       (r->state() == GestureState::Began || r->state() == GestureState::Changed ||
                        r->state() == GestureState::Recognized);
            });
        auto v = t->view.lock();
        if (!v) continue;
        // A view gets the start of a touch even if a recognizer has already claimed it; the
        // cancellation follows with the touch's next event. A tap recognized as the finger lifts
        // therefore gives the view a cancellation in place of an end.
        if (recognized && phase != TouchPhase::Began) {
            cancelledForView_.push_back(t);
            toCancel.push_back(t);
            continue;
        }
        // Touches a and c on view V and b on view W make two calls: V with a and c, then W with b.
        auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == v; });
        if (it == groups.end()) {
            groups.push_back({v, {t}});
        } else {
            it->second.push_back(t);
        }
    }
    for (auto& t : toCancel) {
        if (auto v = t->view.lock()) v->touchesCancelled({t}, event);
    }
    for (auto& [view, set] : groups) {
        switch (phase) {
            case TouchPhase::Began:
                view->touchesBegan(set, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                view->touchesMoved(set, event);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(set, event);
                break;
            case TouchPhase::Cancelled:
                view->touchesCancelled(set, event);
                break;
        }
    }
}

}  // namespace views
