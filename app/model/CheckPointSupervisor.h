// Named start-up checkpoints and the blocks that wait for sets of them.
//
// Pieces of the application mark checkpoints as reached ("loginDone", "preferencesLoaded", ...); others
// register a block to run once every checkpoint of a set is reached, whatever the order. A block whose set is
// already complete runs at once, inside the registering call. Main thread only: there is no lock.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace murvel {

struct CheckPointItem {
    std::shared_ptr<const void> owner;  // may be null; held strongly until the block ran or was removed
    std::vector<std::string> checkPointNames;
    std::function<void()> checkPointBlock;
};

class CheckPointSupervisor {
public:
    static CheckPointSupervisor& getSingletonInstance();
    CheckPointSupervisor() = default;

    void onCheckPointsReached(const std::vector<std::string>& names, std::shared_ptr<const void> owner,
                              std::function<void()> block);
    void onCheckPointsReached(const std::vector<std::string>& names, std::function<void()> block) {
        onCheckPointsReached(names, nullptr, std::move(block));
    }
    void onCheckPointReached(const std::string& name, std::shared_ptr<const void> owner,
                             std::function<void()> block) {
        onCheckPointsReached(std::vector<std::string>{name}, std::move(owner), std::move(block));
    }
    void onCheckPointReached(const std::string& name, std::function<void()> block) {
        onCheckPointsReached(std::vector<std::string>{name}, nullptr, std::move(block));
    }

    bool allCheckPointsReached(const std::vector<std::string>& names) const;
    void setCheckPointReached(const std::string& name);
    void setCheckPointNotReached(const std::string& name);
    // Withdraws the waiting blocks of exactly this owner (identity); nullptr removes nothing.
    void removeCheckPointsForOwner(const void* owner);
    // The names in reverse order, each followed by one blank.
    static std::string dumpCheckPointNames(const std::vector<std::string>& names);

    const std::vector<std::shared_ptr<CheckPointItem>>& checkPointItems() const { return checkPointItems_; }
    const std::set<std::string>& reachedCheckPoints() const { return reachedCheckPoints_; }

    // Forgets every checkpoint and waiter (tests).
    void reset();

private:
    std::vector<std::shared_ptr<CheckPointItem>> checkPointItems_;
    std::set<std::string> reachedCheckPoints_;
};

}  // namespace murvel
