// Zooming: the scale changed about a frame height, the animated zooms and their settling on a whole scale,
// and the pinch's steps.
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>

#include "shell/ApplicationHints.h"

namespace murvel {

void TimelineView::finishZooms() {
    if (zoomAnimators_.empty()) return;
    const auto last = zoomAnimators_.back();
    zoomAnimators_.clear();
    isAutoZooming_ = false;
    changeScale(last->endScale(), last->center());
    changeScale(TimelineRulersLayer::wholeScale(scale_), last->center());
}

bool TimelineView::settleZoom(double centerAt) {
    const double whole = TimelineRulersLayer::wholeScale(scale_);
    if (whole == scale_) return false;
    auto settle = std::make_shared<TimelineZoomAnimator>(SettleZoomDuration, scale_, whole, centerAt);
    settle->startAnimation(linkTime());
    zoomAnimators_.push_back(settle);
    isAutoZooming_ = true;
    wake();
    return true;
}

double TimelineView::getZoomFactor(int direction) const {
    if (direction == 1) return std::min(scale_ * 4, TimelineRulersLayer::getMaxZoomScale());
    if (direction == -1) return std::max(scale_ / 4, TimelineRulersLayer::getMinZoomScale());
    return scale_;
}

void TimelineView::changeScale(double s, double centerAt) {
    if (s == scale_ || s <= 0 || scale_ <= 0) return;
    double offset = scroller_ ? scroller_->contentOffset().y : 0;
    contentOffsetAdjustment_ =
        s * (centerAt + contentOffsetAdjustment_ + offset) / scale_ - offset - centerAt;
    // A disc keeps its distance from its anchor in points: a zoom stretches the axis, not the gaps the force
    // model made between the discs, which would otherwise fly back to their anchors for seconds.
    const double ratio = scale_ / s;
    for (const auto& disc : discs_) disc->setY(disc->anchorY() + (disc->y() - disc->anchorY()) * ratio);
    scale_ = s;
    // Nor does a zoom carry the records out of their range: zoomed out near an end, that end stays put.
    keepWithinContentRange();
    isScrolling_ = true;
    wake();
    if (auto delegate = dataDelegate.lock()) delegate->changedZoomFactor(*this, s);
}

void TimelineView::zoomToFactor(double factor, double duration, double centerAt) {
    if (duration <= 0) {
        changeScale(TimelineRulersLayer::wholeScale(factor), centerAt);
        loadDataForCurrentPosition();
        return;
    }
    if (factor == scale_) return;
    auto animator = std::make_shared<TimelineZoomAnimator>(duration, scale_, factor, centerAt);
    animator->startAnimation(linkTime());
    zoomAnimators_.push_back(animator);
    isAutoZooming_ = true;
    wake();
}

void TimelineView::pinchBegan() {
    // The fingers take the zoom from where it stands: a zoom still under way stops there.
    zoomAnimators_.clear();
    isAutoZooming_ = false;
    pinchStartScale_ = scale_;
    isPinching_ = true;
    ApplicationHints::getSingletonInstance().didTimelinePinchZoom();
    wake();
}

void TimelineView::pinchChanged(double relativeScale, double centerAt) {
    if (!isPinching_) pinchBegan();
    double wanted = std::clamp(pinchStartScale_ * relativeScale, TimelineRulersLayer::getMinZoomScale(),
                               TimelineRulersLayer::getMaxZoomScale());
    pinchCentre_ = centerAt;
    changeScale(wanted, centerAt);
    displayLinkTick();
}

void TimelineView::pinchEnded() {
    if (!isPinching_) return;
    isPinching_ = false;
    // Let go inside a cross-fade of the rulers, the zoom glides on to the nearer whole scale and loads at
    // the end of that.
    if (!settleZoom(pinchCentre_)) loadDataForCurrentPosition();
    wake();
}

}  // namespace murvel
