// Taps and long presses: the disc under a point (as drawn, while it grows in or shrinks away), handed to the
// data delegate; a tap on the axis band zooms in.
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>

#include "ViewControllers/timeline/TimelineViewSupport.h"

namespace murvel {

// The rectangle is in content coordinates: y is multiplied by scale_, x and the radius are not. An
// animated disc runs between radius 1 and its full radius, so a disc of radius 21 at a quarter of
// its animation measures 6 when growing in and 16 when going away.
gfx::Rect TimelineView::calculateDataRect(const TimelineDiscItem& item) const {
    double r = item.radius();
    if (auto animator = item.animator.lock()) {
        double p = animator->percentageComplete(linkTime());
        r = animator->isRemoval() ? 1 + (item.radius() - 1) * (1 - p) : 1 + (item.radius() - 1) * p;
    }
    return {item.x() - r, item.y() * scale_ - r, 2 * r, 2 * r};
}

bool TimelineView::dataItemContainsPoint(const TimelineDiscItem& item, gfx::Point point) const {
    gfx::Rect rect = calculateDataRect(item);
    // The point comes in view coordinates, so the scroll offset and its adjustment are added
    // before comparing. The whole square around the disc counts, corners included.
    double y = point.y + scroller_->contentOffset().y + contentOffsetAdjustment_;
    return point.x >= rect.minX() && point.x < rect.maxX() && y >= rect.minY() && y < rect.maxY();
}

long TimelineView::findDiscItemIndexForPoint(gfx::Point point) const {
    if (discs_.empty()) return -1;
    // Only discs near the point are tested: 55 points to either side, widened by 50 entries and
    // then clamped to the list, with `to` exclusive.
    long from = static_cast<long>(findPositionInData(positionForFramePosition(point.y + 55))) - 50;
    long to = static_cast<long>(findPositionInData(positionForFramePosition(point.y - 55))) + 50;
    from = std::max(0L, from);
    to = std::min(static_cast<long>(discs_.size()), to);
    long found = -1;
    // No early exit: where discs overlap, the highest index wins.
    for (long i = from; i < to; ++i)
        if (dataItemContainsPoint(*discs_[static_cast<std::size_t>(i)], point)) found = i;
    return found;
}

void TimelineView::handleShortPress(gfx::Point point) {
    double w = bounds().width();
    // The band is tested before the discs; at a width of 320 it covers x from 140 up to, but not
    // including, 180.
    if (point.x >= w / 2 - kAxisBandHalf && point.x < w / 2 + kAxisBandHalf) {
        zoomToFactor(std::min(scale_ * 8, TimelineRulersLayer::getMaxZoomScale()), 0.5, point.y);
        return;
    }
    long index = findDiscItemIndexForPoint(point);
    if (index < 0) return;
    if (auto delegate = dataDelegate.lock())
        delegate->dataItemShortPressed(*this, discs_[static_cast<std::size_t>(index)]);
}

void TimelineView::handleLongPress(gfx::Point point) {
    long index = findDiscItemIndexForPoint(point);
    if (index < 0) return;
    if (auto delegate = dataDelegate.lock())
        delegate->dataItemLongPressed(*this, discs_[static_cast<std::size_t>(index)]);
}

}  // namespace murvel
