// The growing in and shrinking away of timeline discs when a period's answer replaces its discs. A disc takes
// part in one disc animation at a time; while it does, its friction is 0.1 so the force model damps it hard.
#pragma once

#include <memory>
#include <vector>

#include "ViewControllers/timeline/TimelineAnimator.h"

namespace murvel {

class TimelineDiscItem;

class TimelineDiscAnimator : public TimelineAnimator,
                             public std::enable_shared_from_this<TimelineDiscAnimator> {
public:
    explicit TimelineDiscAnimator(double length) : TimelineAnimator(length) { items_.reserve(1); }

    // Growing from 0 to 1 (a remove animation falls from 1 to 0).
    virtual double directionalPercentageComplete(double time) const { return percentageComplete(time); }
    virtual bool isRemoval() const { return false; }
    // Takes the disc from the disc animation it belongs to, and sizes it for this one's start.
    void addItem(const std::shared_ptr<TimelineDiscItem>& item);
    void addItems(const std::vector<std::shared_ptr<TimelineDiscItem>>& items);
    // Each disc's radius for the frame's time.
    void animateItems(double time);
    // Releases the discs: radius and friction back to what they want.
    void cleanup() override;
    const std::vector<std::shared_ptr<TimelineDiscItem>>& items() const { return items_; }
    void removeItem(const TimelineDiscItem* item);

protected:
    std::vector<std::shared_ptr<TimelineDiscItem>> items_;
};

class TimelineAddDiscAnimator : public TimelineDiscAnimator {
public:
    using TimelineDiscAnimator::TimelineDiscAnimator;
};

class TimelineRemoveDiscAnimator : public TimelineDiscAnimator {
public:
    using TimelineDiscAnimator::TimelineDiscAnimator;
    double directionalPercentageComplete(double time) const override;
    bool isRemoval() const override { return true; }
    // The discs have left the timeline already: only their animator references are cleared.
    void cleanup() override;
};

}  // namespace murvel
