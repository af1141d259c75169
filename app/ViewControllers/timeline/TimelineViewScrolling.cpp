// Moving along the axis: the position set directly or by date, the scroller's offset kept near its middle so
// that the axis has no end, the records' range that a drag, a fling or a zoom stops at, and the scroller's
// delegate (the scroll speed, the loads while a fling slows down, the end of a scroll).
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace murvel {

void TimelineView::setDirectPosition(double position, bool loadData) {
    if (!scroller_) return;
    double h = std::round(scroller_->contentSize().height / 2);
    contentOffsetAdjustment_ = position * scale_ - h - bounds().height() / 2;
    scrollLastY_ = std::numeric_limits<double>::max();
    scroller_->setContentOffset({0, h});
    isScrolling_ = true;
    wake();
    if (loadData) loadDataForCurrentPosition();
}

void TimelineView::setPosition(base::Date date, double zoomFactor, double centerAt, bool loadData) {
    setDirectPosition(TimelineRulersLayer::positionFromDate(date), false);
    const auto& inset = headerAndRulerLayer_->contentInset();
    double h = bounds().height();
    changeScale(zoomFactor, inset.top + (h - inset.top - inset.bottom) * centerAt);
    if (loadData) loadDataForCurrentPosition();
}

void TimelineView::keepContentOffsetInRange() {
    double y = scroller_->contentOffset().y;
    if (y < 4'000 || (y > 6'000 && y + contentOffsetAdjustment_ < RecentreLimit)) {
        contentOffsetAdjustment_ -= ContentMiddle - y;
        // A drag or glide in progress goes on from the moved offset.
        scroller_->shiftContentOffset({0, ContentMiddle - y});
    }
}

void TimelineView::setContentRange(double latestPosition, double earliestPosition) {
    if (!std::isfinite(latestPosition) || !std::isfinite(earliestPosition)) return;
    range_ = std::minmax(latestPosition, earliestPosition);
}

std::optional<std::pair<double, double>> TimelineView::allowedCurrentPositions() const {
    if (!range_ || !headerAndRulerLayer_ || scale_ <= 0) return std::nullopt;
    const auto& inset = headerAndRulerLayer_->contentInset();
    const double h = bounds().height();
    // currentPosition with the end of the latest record's ruler cell just below the header strip under the
    // top bars: nothing later than the records shows, and their latest cell is the first one seen.
    // When that cell is the last of its section, the section's own header is the one at the top, at the line.
    double latestEnd = range_->first, below = TimelineRulersLayer::HeaderHeight;
    const int type = TimelineRulersLayer::fadeForScale(scale_).sectionType;
    if (type != TimelineRulersLayer::None) {
        const base::Date latest = TimelineRulersLayer::dateFromPosition(range_->first);
        const base::Date end = TimelineRulersLayer::cellEnd(latest, type);
        latestEnd = TimelineRulersLayer::positionFromDate(end);
        if (end == TimelineRulersLayer::alignDate(latest, type, true)) below = 0;
    }
    const double top = latestEnd * scale_ - (inset.top + below);
    // currentPosition with the earliest record just above the bottom bar.
    const double bottom = range_->second * scale_ - (h - inset.bottom - RangeMargin);
    return std::make_pair(top, std::max(top, bottom));
}

void TimelineView::keepWithinContentRange() {
    auto allowed = allowedCurrentPositions();
    if (!allowed) return;
    const double position = currentPosition();
    const double held = std::clamp(position, allowed->first, allowed->second);
    contentOffsetAdjustment_ += held - position;
}

void TimelineView::scrollViewDidScroll(views::ScrollView& scrollView) {
    if (&scrollView != scroller_.get()) return;
    double y = scrollView.contentOffset().y;
    double step = y - scrollLastY_;
    if (std::fabs(step) < 50)
        if (auto delegate = dataDelegate.lock()) delegate->didScroll(*this, step);
    scrollLastY_ = y;
    keepContentOffsetInRange();
    keepWithinContentRange();
    isScrolling_ = true;
    wake();
    displayLinkTick();

    double now = base::Clock::current().now();
    double offset = scroller_->contentOffset().y + contentOffsetAdjustment_;
    if (scrollLastTime_ == 0) {
        scrollLastYOffset_ = offset;
        scrollLastTime_ = now;
    } else if (now - scrollLastTime_ > 0.1) {
        scrollSpeed_ = std::fabs(offset - scrollLastYOffset_) / (now - scrollLastTime_);
        scrollLastYOffset_ = offset;
        scrollLastTime_ = now;
    }
    if (scrollSpeed_ < 200 && now - lastSlowLoadTime_ >= 1 && scrollView.isDecelerating()) {
        lastSlowLoadTime_ = now;
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak] {
            if (auto view = weak.lock()) view->loadDataForCurrentPosition();
        });
    }
}

void TimelineView::scrollViewDidEndDecelerating(views::ScrollView& scrollView) {
    if (&scrollView != scroller_.get()) return;
    loadDataForCurrentPosition();
    if (auto delegate = dataDelegate.lock()) delegate->didEndScrolling(*this);
}

void TimelineView::scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) {
    if (&scrollView != scroller_.get() || willDecelerate) return;
    loadDataForCurrentPosition();
    if (auto delegate = dataDelegate.lock()) delegate->didEndScrolling(*this);
}

bool TimelineView::scrollViewShouldScrollToTop(views::ScrollView&) {
    setDirectPosition(TimelineRulersLayer::positionFromDate(base::Date::now()), true);
    return false;
}

}  // namespace murvel
