/*
 * Matches the set of reached names against a list of waiting items and runs an item's block once
 * its names are complete. Registration runs a complete item at once and stores the others;
 * reaching a new name runs the stored ones that became due, in the order they were registered. An
 * item leaves the list before its block runs, so a block may itself register, reach or withdraw
 * checkpoints.
 */
#include "model/CheckPointSupervisor.h"

#include <algorithm>

#include "base/MainQueue.h"

namespace murvel {

CheckPointSupervisor& CheckPointSupervisor::getSingletonInstance() {
    static CheckPointSupervisor* shared = new CheckPointSupervisor();  // lives for the whole process
    return *shared;
}

bool CheckPointSupervisor::allCheckPointsReached(const std::vector<std::string>& names) const {
    // An empty list counts as reached, so a block registered for no names runs at once.
    return std::all_of(names.begin(), names.end(),
                       [this](const std::string& name) { return reachedCheckPoints_.count(name) > 0; });
}

void CheckPointSupervisor::onCheckPointsReached(const std::vector<std::string>& names,
                                                std::shared_ptr<const void> owner,
                                                std::function<void()> block) {
    MURVEL_ASSERT_MAIN_QUEUE("CheckPointSupervisor");
    if (allCheckPointsReached(names)) {
        if (block) block();
        return;
    }
    checkPointItems_.push_back(
        std::make_shared<CheckPointItem>(CheckPointItem{std::move(owner), names, std::move(block)}));
}

void CheckPointSupervisor::setCheckPointReached(const std::string& name) {
    MURVEL_ASSERT_MAIN_QUEUE("CheckPointSupervisor");
    if (!reachedCheckPoints_.insert(name).second) return;
    // The blocks may change checkPointItems_ while they run, so the due items are collected first;
    // the shared pointers keep each one alive after its erasure.
    std::vector<std::shared_ptr<CheckPointItem>> due;
    for (const auto& item : checkPointItems_)
        if (allCheckPointsReached(item->checkPointNames)) due.push_back(item);
    for (const auto& item : due) {
        // A nested pass (a block that reached another checkpoint) may have run and removed it already.
        auto it = std::find(checkPointItems_.begin(), checkPointItems_.end(), item);
        if (it == checkPointItems_.end()) continue;
        checkPointItems_.erase(it);
        if (item->checkPointBlock) item->checkPointBlock();
    }
}

void CheckPointSupervisor::setCheckPointNotReached(const std::string& name) {
    MURVEL_ASSERT_MAIN_QUEUE("CheckPointSupervisor");
    reachedCheckPoints_.erase(name);
}

void CheckPointSupervisor::removeCheckPointsForOwner(const void* owner) {
    if (!owner) return;
    // Items registered without an owner hold null, which the check above keeps from matching.
    std::erase_if(checkPointItems_, [owner](const auto& item) { return item->owner.get() == owner; });
}

std::string CheckPointSupervisor::dumpCheckPointNames(const std::vector<std::string>& names) {
    std::string text;
    for (auto it = names.rbegin(); it != names.rend(); ++it) text += *it + " ";
    return text;
}

void CheckPointSupervisor::reset() {
    checkPointItems_.clear();
    reachedCheckPoints_.clear();
}

}  // namespace murvel
