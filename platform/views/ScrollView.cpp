/*
 * Scrolls by moving the origin of the view's bounds, which serves as the content offset. Drags,
 * glides and direct calls go through setContentOffset(), which tells the offset observers and then
 * the delegate. A released drag picks a resting place and hands it to glide(), whose tween runs
 * from glideFrom_ to glideTarget_; a new drag or glide stops the one before. Insets set the range
 * of offsets, and a view resting at its top stays there when they change.
 */
#include "views/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "views/PanGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Tween.h"

namespace views {

ScrollView::ScrollView(const gfx::Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    pinch_ = std::make_shared<PinchGestureRecognizer>();
}

std::shared_ptr<ScrollView> ScrollView::create(const gfx::Rect& frame) {
    auto s = std::make_shared<ScrollView>(frame);
    s->didMoveToSuperview();
    return s;
}

ScrollView::~ScrollView() = default;

// Needs an owning shared_ptr for the weak reference, so the constructor cannot do this. create()
// calls it early, and installed_ keeps a later move to a superview from adding the recognizers
// twice.
void ScrollView::didMoveToSuperview() {
    if (installed_) return;
    installed_ = true;
    auto weak = base::weakSelf(this);
    pan_->addTarget([weak](GestureRecognizer&) {
        if (auto self = weak.lock()) self->handlePan();
    });
    pinch_->addTarget([weak](GestureRecognizer&) {
        if (auto self = weak.lock()) self->handlePinch();
    });
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
}

bool ScrollView::isScrollEnabled() const {
    return pan_->isEnabled();
}
void ScrollView::setScrollEnabled(bool enabled) {
    pan_->setEnabled(enabled);
}

gfx::EdgeInsets ScrollView::safeAreaAdjustment() const {
    gfx::EdgeInsets safe = safeAreaInsets();
    switch (adjustment_) {
        case ContentInsetAdjustmentBehavior::Never:
            return {};
        case ContentInsetAdjustmentBehavior::Automatic:
            if (!(alwaysBounceHorizontal || contentSize_.width > bounds().width()))
                safe.left = safe.right = 0;
            return safe;
        case ContentInsetAdjustmentBehavior::Always:
            return safe;
    }
    return {};
}

gfx::EdgeInsets ScrollView::adjustedContentInset() const {
    gfx::EdgeInsets add = safeAreaAdjustment();
    return {inset_.top + add.top, inset_.left + add.left, inset_.bottom + add.bottom,
            inset_.right + add.right};
}

// Passes on what the content inset has not used up, so that no edge is kept clear twice: with a
// safe top of 47, subviews get 0 under Always and 47 under Never.
gfx::EdgeInsets ScrollView::safeAreaInsetsForSubviews() const {
    gfx::EdgeInsets safe = safeAreaInsets(), add = safeAreaAdjustment();
    return {safe.top - add.top, safe.left - add.left, safe.bottom - add.bottom, safe.right - add.right};
}

void ScrollView::setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior behavior) {
    if (behavior == adjustment_) return;
    adjustment_ = behavior;
    adjustmentChanged();
}

void ScrollView::safeAreaInsetsDidChange() {
    adjustmentChanged();
}

void ScrollView::setContentInset(const gfx::EdgeInsets& inset) {
    if (inset == inset_) return;
    // Worked out from the old inset, so it must come before inset_ changes. With 47 applied and
    // the inset going from 0 to 60, a view resting at -47 moves to -107; a glide bound for -47 is
    // redirected instead.
    double top = -(inset_.top + applied_.top);
    bool atTop = !dragging_ && !glide_ && contentOffset().y == top;
    bool glidingToTop = glide_ && glideTarget_.y == top;
    inset_ = inset;
    if (atTop) setContentOffset({contentOffset().x, -(inset_.top + applied_.top)});
    if (glidingToTop) retargetGlide({glideTarget_.x, -(inset_.top + applied_.top)});
}

void ScrollView::retargetGlide(gfx::Point target) {
    double p = glideProgress_;
    if (p >= 1) return;
    // The rest of the glide runs from where the content is now to the new target, on the same curve.
    gfx::Point now = contentOffset() - glideShift_;
    // Solves from + (target - from) * p = now for the start, so the content does not jump. At p
    // 0.5, content at 50 and a new target of -20 give a start of 120, and 120 - 140 * 0.5 is 50
    // again.
    glideFrom_ = {(now.x - target.x * p) / (1 - p), (now.y - target.y * p) / (1 - p)};
    glideTarget_ = target;
}

void ScrollView::adjustmentChanged() {
    gfx::EdgeInsets old = applied_;
    applied_ = safeAreaAdjustment();
    if (applied_ == old) return;
    // An offset resting at the top stays at the top.
    if (!dragging_ && contentOffset().y == -(inset_.top + old.top)) {
        setContentOffset({contentOffset().x, -(inset_.top + applied_.top)});
    }
    adjustedContentInsetDidChange();
}

gfx::Point ScrollView::minimumContentOffset() const {
    gfx::EdgeInsets in = adjustedContentInset();
    return {-in.left, -in.top};
}

gfx::Point ScrollView::maximumContentOffset() const {
    gfx::Size b = bounds().size;
    gfx::EdgeInsets in = adjustedContentInset();
    gfx::Point min = minimumContentOffset();
    // The lower bound keeps the range in the order std::clamp() requires. In a view 844 high with
    // insets 47 and 34, content 1000 high gives 190; content 300 high would give -510 and is held
    // at -47.
    return {std::max(min.x, contentSize_.width + in.right - b.width),
            std::max(min.y, contentSize_.height + in.bottom - b.height)};
}

gfx::Point ScrollView::clamp(gfx::Point p) const {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

gfx::Point ScrollView::rubberBand(gfx::Point p) const {
    gfx::Point c = clamp(p);
    if (!bounces) return c;
    // Past an edge the content follows the finger at half speed.
    return {c.x + (p.x - c.x) / 2, c.y + (p.y - c.y) / 2};
}

void ScrollView::setContentOffset(gfx::Point offset) {
    gfx::Rect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    offsetObservers_.notify();
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    stopGlide();
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    glide(offset, 0.3, GlideEnd::Animation);
}

void ScrollView::shiftContentOffset(gfx::Point delta) {
    // Moves the reference points too, so a drag or glide in progress carries on from the shifted
    // place. With a delta of 80, a glide bound for 200 comes to rest at 280.
    dragStart_ = dragStart_ + delta;
    if (glide_) glideShift_ = glideShift_ + delta;
    setContentOffset(contentOffset() + delta);
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated) {
    gfx::Point o = contentOffset();
    gfx::Size b = bounds().size;
    if (rect.minX() < o.x) o.x = rect.minX();
    if (rect.maxX() > o.x + b.width) o.x = rect.maxX() - b.width;
    if (rect.minY() < o.y) o.y = rect.minY();
    // The far edge is tested last and wins for a rect larger than the view: 50 to 250 in a view
    // 100 high ends at offset 150.
    if (rect.maxY() > o.y + b.height) o.y = rect.maxY() - b.height;
    setContentOffset(clamp(o), animated);
}

void ScrollView::stopGlide() {
    glide_.reset();
    decelerating_ = false;
}

void ScrollView::glide(gfx::Point target, double duration, GlideEnd end) {
    stopGlide();
    gfx::Point from = contentOffset();
    bool deceleration = end == GlideEnd::Deceleration;
    auto finish = [](ScrollView& self, GlideEnd end) {
        auto d = self.delegate.lock();
        if (!d) return;
        switch (end) {
            case GlideEnd::Deceleration:
                d->scrollViewDidEndDecelerating(self);
                break;
            case GlideEnd::Animation:
                d->scrollViewDidEndScrollingAnimation(self);
                break;
            case GlideEnd::ScrollToTop:
                d->scrollViewDidScrollToTop(self);
                break;
        }
    };
    if (from == target) {
        // With no distance to cover no tween runs. A plain offset animation then reports nothing,
        // while a deceleration or scroll to top still gets its closing callback.
        if (end != GlideEnd::Animation) finish(*this, end);
        return;
    }
    decelerating_ = deceleration;
    glideShift_ = {};
    glideFrom_ = from;
    glideTarget_ = target;
    glideProgress_ = 0;
    auto weak = base::weakSelf(this);
    // Gliding slows down steadily; an animated offset change eases in and out.
    glide_ = Tween::start(
        duration, deceleration ? Tween::decelerate : Tween::smoothStep,
        [weak](double p) {
            auto self = weak.lock();
            if (!self) return;
            self->glideProgress_ = p;
            // Start, target and shift are read afresh at each step, which is how retargetGlide()
            // and shiftContentOffset() alter a running glide.
            self->setContentOffset(self->glideFrom_ + (self->glideTarget_ - self->glideFrom_) * p +
                                   self->glideShift_);
        },
        [weak, end, finish] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the delegate hears of the end, so that a glide started from its
            // callback is not wiped out.
            self->decelerating_ = false;
            self->glide_.reset();
            finish(*self, end);
        });
}

bool ScrollView::scrollToTopFromStatusBar() {
    if (!scrollsToTop) return false;
    // Keeps the view alive should the delegate let go of it while answering.
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    glide({contentOffset().x, minimumContentOffset().y}, 0.3, GlideEnd::ScrollToTop);
    return true;
}

bool ScrollView::scrollsHorizontally() const {
    return contentSize_.width > bounds().width() || alwaysBounceHorizontal;
}

bool ScrollView::scrollsVertically() const {
    return contentSize_.height > bounds().height() || alwaysBounceVertical;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (&recognizer != pan_.get()) return View::gestureRecognizerShouldBegin(recognizer);
    // A drag mainly along a direction this view cannot scroll in is left to the recognizers around it.
    gfx::Point t = pan_->translationInView(this);
    bool sideways = std::abs(t.x) > std::abs(t.y);
    if (sideways ? !scrollsHorizontally() : !scrollsVertically()) return false;
    return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::handlePan() {
    auto d = delegate.lock();
    switch (pan_->state()) {
        case GestureState::Began:
            stopGlide();
            tracking_ = dragging_ = true;
            dragStart_ = contentOffset();
            if (d) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        case GestureState::Changed: {
            gfx::Point t = pan_->translationInView(this);
            // The offset runs against the finger: from 100, a drag 30 up gives 130. A direction
            // that cannot scroll keeps its present offset.
            gfx::Point wanted{scrollsHorizontally() ? dragStart_.x - t.x : contentOffset().x,
                              scrollsVertically() ? dragStart_.y - t.y : contentOffset().y};
            setContentOffset(rubberBand(wanted));
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            tracking_ = dragging_ = false;
            gfx::Point v = pan_->velocityInView(this);
            gfx::Point velocity{-v.x, -v.y};
            gfx::Point target;
            gfx::Point current = contentOffset();
            if (paging_) {
                gfx::Size page = bounds().size;
                auto pageFor = [](double offset, double size, double speed) {
                    if (size <= 0) return offset;
                    double index = offset / size;
                    // At offset 430 with pages 390 wide, a release faster than 300 points a second
                    // forward goes on to 780; a slower one, or a fast one backward, settles at
                    // 390.
                    if (speed > 300) return std::ceil(index) * size;
                    if (speed < -300) return std::floor(index) * size;
                    return std::round(index) * size;
                };
                target = clamp({pageFor(current.x, page.width, velocity.x),
                                pageFor(current.y, page.height, velocity.y)});
            } else {
                // Where a glide from this speed would come to rest.
                double k = 1 / (1000 * std::log(1 / decelerationRate));
                // A rate of 0.998 makes k about 0.5, so 1000 points a second carry the content
                // some 500 points further, as far as the edges allow.
                target = clamp({current.x + velocity.x * k, current.y + velocity.y * k});
            }
            if (d) d->scrollViewWillEndDragging(*this, {velocity.x / 1000, velocity.y / 1000}, target);
            // Compared after the delegate had its chance to change the target. Content let go past
            // an edge differs from its clamped target, so it glides back even at zero speed.
            bool willDecelerate = !(target == current);
            if (d) d->scrollViewDidEndDragging(*this, willDecelerate);
            if (willDecelerate) {
                if (d) d->scrollViewWillBeginDecelerating(*this);
                glide(target, paging_ ? 0.3 : 0.6, GlideEnd::Deceleration);
            }
            break;
        }
        default:
            break;
    }
}

void ScrollView::setZoomScale(double scale, bool animated) {
    auto d = delegate.lock();
    auto target = d ? d->viewForZooming(*this) : nullptr;
    scale = std::clamp(scale, minimumZoomScale, maximumZoomScale);
    if (!target) return;
    auto apply = [&] {
        zoom_ = scale;
        target->setTransform(gfx::AffineTransform::makeScale(scale, scale));
        gfx::Rect f = target->frame();
        // Brings the scaled frame back to the origin. A 200 by 100 view centred at (100, 50) and
        // doubled about its middle has its frame at (-100, -50), so the centre goes to (200, 100)
        // and the content size becomes 400 by 200.
        target->setCenter({target->center().x - f.minX(), target->center().y - f.minY()});
        contentSize_ = f.size;
    };
    if (animated) {
        View::animate(0.3, apply);
    } else {
        apply();
    }
    if (d) d->scrollViewDidZoom(*this);
}

void ScrollView::handlePinch() {
    // The pinch's scale counts from its start, so it multiplies the zoom held then: 2 pinched by
    // 1.5 gives 3. Multiplying the current zoom would compound it at each change.
    if (pinch_->state() == GestureState::Began) pinchStartZoom_ = zoom_;
    if (pinch_->state() == GestureState::Began || pinch_->state() == GestureState::Changed) {
        setZoomScale(pinchStartZoom_ * pinch_->scale());
    }
}

}  // namespace views
