/*
 * Scales the radii of a group of discs over time and hands them back when the animation ends.
 * Adding a disc links both ways: the animator holds it strongly, while the disc points back
 * weakly, so neither keeps the other alive in a cycle.
 */
#include "ViewControllers/timeline/TimelineDiscAnimator.h"

#include <algorithm>

#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "base/SharedSelf.h"

namespace murvel {

void TimelineDiscAnimator::addItem(const std::shared_ptr<TimelineDiscItem>& item) {
    if (!item) return;
    // Leaves the earlier animator first; otherwise two animators would set this disc's radius in
    // each frame.
    if (auto previous = item->animator.lock(); previous && previous.get() != this)
        previous->removeItem(item.get());
    item->animator = base::weakSelf(this);
    // Progress at the start time is 0 when growing and 1 when shrinking, so a new disc begins at
    // radius 0 and a leaving one at full size.
    item->setRadius(item->wantedRadius() * directionalPercentageComplete(startTimeSecs()));
    item->setFriction(0.1);
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(item);
}

void TimelineDiscAnimator::addItems(const std::vector<std::shared_ptr<TimelineDiscItem>>& items) {
    for (const auto& item : items) addItem(item);
}

void TimelineDiscAnimator::removeItem(const TimelineDiscItem* item) {
    std::erase_if(items_, [item](const auto& held) { return held.get() == item; });
}

void TimelineDiscAnimator::animateItems(double time) {
    double fraction = directionalPercentageComplete(time);
    for (const auto& item : items_) item->setRadius(item->wantedRadius() * fraction);
}

void TimelineDiscAnimator::cleanup() {
    for (const auto& item : items_) {
        item->animator.reset();
        item->setRadius(item->wantedRadius());
        item->setFriction(item->wantedFriction());
    }
    items_.clear();
}

double TimelineRemoveDiscAnimator::directionalPercentageComplete(double time) const {
    double q = (time - startTimeSecs()) / animationLengthSecs();
    if (q > 1) return 0;
    // Smoothstep run backwards: at q = 0.25, b is 0.75 and the result 0.84375.
    double b = 1 - q;
    return b * b * (3 - 2 * b);
}

void TimelineRemoveDiscAnimator::cleanup() {
    for (const auto& item : items_) item->animator.reset();
    items_.clear();
}

}  // namespace murvel
