// A view whose bounds origin (the content offset) moves over a larger content area, dragged by its own pan
// recognizer: it follows the finger (rubber-banding past the edges when bouncing), then glides to a stop
// or to the nearest page, frame by frame on the clock, telling its delegate about every step. Pinches zoom
// the delegate's zooming view between the minimum and maximum scale.
#pragma once

#include <functional>
#include <memory>

#include "base/ObserverList.h"
#include "views/View.h"

namespace views {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;
class Tween;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // `targetContentOffset` may be changed to choose where the glide ends.
    virtual void scrollViewWillEndDragging(ScrollView&, gfx::Point /*velocity*/,
                                           gfx::Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // A tap on the status bar: answering false keeps the scroll view where it is (the delegate may move it
    // its own way); the did- call follows once the content has arrived at the top.
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
    virtual std::shared_ptr<View> viewForZooming(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
};

// Which safe-area insets a scroll view adds to its content inset: Automatic the top and bottom ones, and the
// side ones when the content scrolls sideways; Always all of them; Never none.
enum class ContentInsetAdjustmentBehavior { Automatic, Never, Always };

class ScrollView : public View {
public:
    explicit ScrollView(const gfx::Rect& frame = {});
    static std::shared_ptr<ScrollView> create(const gfx::Rect& frame = {});
    ~ScrollView() override;

    gfx::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(gfx::Point offset);
    // Calls `callback` after every change of the content offset (as observers of "contentOffset" expect),
    // until the subscription ends.
    base::Subscription observeContentOffset(std::function<void()> callback) {
        return offsetObservers_.add(std::move(callback));
    }
    // Animated: moves over 0.3 s, calling scrollViewDidScroll each frame, then DidEndScrollingAnimation.
    void setContentOffset(gfx::Point offset, bool animated);
    // Moves the content offset by `delta` without disturbing a drag or glide in progress: both go on from
    // the moved offset (the way an endless list recentres its content under the finger).
    void shiftContentOffset(gfx::Point delta);
    gfx::Size contentSize() const { return contentSize_; }
    void setContentSize(gfx::Size size) { contentSize_ = size; }
    gfx::EdgeInsets contentInset() const { return inset_; }
    // An offset resting at the top (not dragged, not gliding) stays at the top: content that was shown from
    // its start still is, below the new inset. A glide heading for the top still ends there.
    void setContentInset(const gfx::EdgeInsets& inset);
    ContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return adjustment_; }
    void setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior behavior);
    // The content inset plus the safe-area insets the adjustment behaviour adds: what the scroll limits,
    // scroll-to-top and the refresh control go by.
    gfx::EdgeInsets adjustedContentInset() const;
    // After the adjusted content inset changed (the content offset, if it rested at the top, has followed).
    virtual void adjustedContentInsetDidChange() {}
    // Offsets between which the content may rest.
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    // Whether a tap on the status bar may scroll this view to the top (see Window::statusBarTapped).
    bool scrollsToTop = true;
    // The status-bar tap for this view: unless scrollsToTop is off or the delegate declines, glides to the
    // top (the minimum vertical offset) over 0.3 s. False when it did not start.
    bool scrollToTopFromStatusBar();
    // Fraction of the speed kept per millisecond while gliding.
    double decelerationRate = 0.998;

    double zoomScale() const { return zoom_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;

    // Whether the content is wider (taller) than the view, or bounces that way regardless.
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    std::weak_ptr<ScrollViewDelegate> delegate;

    void didMoveToSuperview() override;
    void safeAreaInsetsDidChange() override;
    // The pan does not begin on a drag mainly along a direction the content cannot scroll in.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    gfx::EdgeInsets safeAreaInsetsForSubviews() const override;

private:
    void handlePan();
    void handlePinch();
    gfx::Point clamp(gfx::Point offset) const;
    gfx::Point rubberBand(gfx::Point offset) const;
    enum class GlideEnd { Deceleration, Animation, ScrollToTop };
    void glide(gfx::Point target, double duration, GlideEnd end);
    void stopGlide();
    // Moves the end of the running glide to `target` without a jump.
    void retargetGlide(gfx::Point target);
    // The part of the safe-area insets the adjustment behaviour adds to the content inset.
    gfx::EdgeInsets safeAreaAdjustment() const;
    void adjustmentChanged();

    gfx::Size contentSize_;
    gfx::EdgeInsets inset_;
    ContentInsetAdjustmentBehavior adjustment_ = ContentInsetAdjustmentBehavior::Automatic;
    gfx::EdgeInsets applied_;  // safeAreaAdjustment() when last looked at
    bool paging_ = false;
    double zoom_ = 1;
    double pinchStartZoom_ = 1;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    gfx::Point dragStart_;
    gfx::Point glideShift_;  // shifts made during the running glide
    gfx::Point glideFrom_, glideTarget_;
    double glideProgress_ = 0;  // of the running glide's curve, 0 to 1
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<Tween> glide_;
    bool installed_ = false;
    base::ObserverList<> offsetObservers_;
};

}  // namespace views
