// Loading: the data level of a zoom and its periods, the periods asked for around the visible window and
// their load statuses, and an answer's discs swapped in for the ones its period showed.
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/timeline/TimelineViewSupport.h"
#include "base/Calendar.h"

namespace murvel {

int TimelineView::dataLevelForZoomFactor(double factor) {
    if (factor <= 8e-6) return 0;
    if (factor <= 1.5e-4) return 1;
    if (factor <= 0.0025) return 2;
    return 3;
}

base::Date TimelineView::alignTimeToPeriod(base::Date date, int level) {
    base::Calendar calendar;
    switch (level) {
        case 0: {
            int year = calendar.component(base::CalendarUnit::Year, date);
            return TimelineRulersLayer::dateFrom(year - ((year % 10) + 10) % 10, 1, 1, 0, &calendar)
                .value_or(date);
        }
        case 1:
            return calendar.startOf(base::CalendarUnit::Year, date);
        case 2:
            return calendar.startOf(base::CalendarUnit::Month, date);
        case 3:
            return calendar.startOf(base::CalendarUnit::Day, date);
        default:
            return date;
    }
}

base::Date TimelineView::nextPeriod(base::Date date, int level) {
    base::Calendar calendar;
    switch (level) {
        case 0:
            return calendar.dateByAdding(base::CalendarUnit::Year, 10, date);
        case 1:
            return calendar.dateByAdding(base::CalendarUnit::Year, 1, date);
        case 2:
            return calendar.dateByAdding(base::CalendarUnit::Month, 1, date);
        case 3:
            return calendar.dateByAdding(base::CalendarUnit::Day, 1, date);
        default:
            return date;
    }
}

std::shared_ptr<TimelineLoadStatus> TimelineView::findLoadStatus(base::Date period, int level) const {
    for (const auto& status : loadStatuses_)
        if (status->level == level && status->period == period) return status;
    return nullptr;
}

bool TimelineView::hasPendingStatus() const {
    // Only a load of the level shown can still be answered; one of a level left behind stays unloaded for
    // good, and would keep the frame loop redrawing its marks while nothing else changes.
    const int level = dataLevelForZoomFactor(scale_);
    return std::any_of(loadStatuses_.begin(), loadStatuses_.end(),
                       [level](const auto& s) { return !s->loaded && s->level == level; });
}

void TimelineView::loadDataForCurrentPosition() {
    if (!scroller_) return;
    const int level = dataLevelForZoomFactor(scale_);
    const double h = bounds().height();
    base::Date earliest = TimelineRulersLayer::dateFromPosition(positionForFramePosition(1.5 * h));
    base::Date latest = TimelineRulersLayer::dateFromPosition(positionForFramePosition(-0.5 * h));
    base::Date date = earliest;
    // A window holds a few periods; the guard only stops a runaway loop on a broken calendar.
    for (int guard = 0; date < latest && guard < 1000; ++guard) {
        base::Date period = alignTimeToPeriod(date, level);
        base::Date next = nextPeriod(period, level);
        if (!findLoadStatus(period, level)) {
            auto status = std::make_shared<TimelineLoadStatus>();
            status->level = level;
            status->period = period;
            status->loaded = false;
            status->endPosition = TimelineRulersLayer::positionFromDate(period);
            status->startPosition = TimelineRulersLayer::positionFromDate(next);
            loadStatuses_.push_back(status);
            refreshRulers(true);
            wake();
            if (auto delegate = dataDelegate.lock()) delegate->requestDataForLevel(*this, level, period);
        }
        if (next <= date) break;
        date = next;
    }
}

void TimelineView::removeLoadStatuses(const TimelineLoadStatus& loaded) {
    const base::Date start = loaded.period, end = nextPeriod(loaded.period, loaded.level);
    std::erase_if(loadStatuses_, [&](const std::shared_ptr<TimelineLoadStatus>& other) {
        if (other.get() == &loaded) return false;
        base::Date otherStart = other->period, otherEnd = nextPeriod(other->period, other->level);
        bool startInside = otherStart >= start && otherStart < end;
        bool endInside = otherEnd > start && otherEnd <= end;
        bool encloses = otherStart <= start && otherEnd > end;
        return startInside || endInside || encloses;
    });
}

std::size_t TimelineView::findPositionInData(double position) const {
    // discs_ is sorted by descending position: the first index at or below `position`.
    auto it = std::partition_point(discs_.begin(), discs_.end(), [position](const TimelineDiscItemPtr& d) {
        return d->position() > position;
    });
    return static_cast<std::size_t>(it - discs_.begin());
}

void TimelineView::updateData(std::vector<TimelineDiscItemPtr> discs, int level, base::Date period) {
    auto status = findLoadStatus(period, level);
    if (!status) return;
    if (dataLevelForZoomFactor(scale_) != level) {
        // The view has left that level: the answer is dropped, and with it the status, so that the period is
        // asked for again when the view comes back (a status left waiting would never load).
        std::erase(loadStatuses_, status);
        refreshRulers(true);
        return;
    }
    WithoutActions quiet;
    const double now = linkTime();
    const base::Date next = nextPeriod(period, level);
    std::size_t from = findPositionInData(TimelineRulersLayer::positionFromDate(period));
    std::size_t to = findPositionInData(TimelineRulersLayer::positionFromDate(next));
    // Positions fall as time goes on: the period's discs lie between its next start and its own start.
    if (from > to) std::swap(from, to);
    const bool removing = to > from;
    if (removing) {
        auto removal = std::make_shared<TimelineRemoveDiscAnimator>(0.3);
        removal->startAnimation(now);
        for (std::size_t i = from; i < to; ++i) removal->addItem(discs_[i]);
        swapAnimators_.push_back(removal);
    }
    status->loaded = true;
    removeLoadStatuses(*status);
    refreshRulers(true);

    // An answer that neither brings discs nor takes any away (a period without records) moves nothing: the
    // settling of the discs already shown goes on as it was, rather than for a second more.
    const bool adding =
        std::any_of(discs.begin(), discs.end(), [](const auto& disc) { return disc != nullptr; });
    if (!adding && !removing) return;
    if (adding) {
        auto addition = std::make_shared<TimelineAddDiscAnimator>(0.7);
        addition->startAnimation(now);
        for (const auto& disc : discs) {
            if (!disc) continue;
            disc->animator = addition;
            disc->setPosition(disc->position() - LevelOffset[std::clamp(level, 0, 3)]);
            prepareDiscItemForUse(*disc);
            setupDataLayers(disc);
            discs_.insert(discs_.begin() + static_cast<std::ptrdiff_t>(findPositionInData(disc->position())),
                          disc);
            addition->addItem(disc);
        }
        swapAnimators_.push_back(addition);
    }
    framesSinceChange_ = 0;
    isAnimating_ = true;
    wake();
}

void TimelineView::prepareDiscItemForUse(TimelineDiscItem& item) {
    const double w = bounds().width();
    const double half = w / 2 - kAxisBandHalf;
    randomState_ = randomState_ * 6364136223846793005ull + 1442695040888963407ull;
    int jitter = static_cast<int>((randomState_ >> 33) % 21) - 10;
    double anchor = (leftRight_ ? half / 2 : half + 40 + half / 2) + jitter;
    item.setAnchorX(std::round(anchor));
    item.setAnchorY(std::round(item.position()));
    item.setRadius(item.wantedRadius());
    item.setScale(1.0);
    item.setFriction(item.wantedFriction());
    item.setX(item.anchorX());
    item.setY(item.anchorY());
    leftRight_ = !leftRight_;
}

}  // namespace murvel
