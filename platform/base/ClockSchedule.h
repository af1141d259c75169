// The list of work waiting for its time on a clock, ordered by due time, ties in scheduling order.
// Times are whole nanoseconds so that repeated steps add up exactly. Not locked: the owning clock locks.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/Clock.h"

namespace base {

class ClockSchedule {
public:
    struct Work {
        std::int64_t dueNs = 0;
        Clock::WorkId id = 0;
        std::shared_ptr<DispatchQueue> queue;
        Task task;
    };

    static std::int64_t toNs(double seconds) { return std::llround(seconds * 1e9); }
    static double toSeconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

    Clock::WorkId add(std::int64_t dueNs, std::shared_ptr<DispatchQueue> queue, Task task) {
        Clock::WorkId id = ++lastId_;
        byDue_.emplace(Key{dueNs, id}, Work{dueNs, id, std::move(queue), std::move(task)});
        dueOf_.emplace(id, dueNs);
        return id;
    }

    // The cancelled work, for the caller to destroy outside its lock; nothing when it is gone already.
    std::optional<Work> cancel(Clock::WorkId id) {
        auto found = dueOf_.find(id);
        if (found == dueOf_.end()) return std::nullopt;
        auto node = byDue_.extract(Key{found->second, id});
        dueOf_.erase(found);
        return std::move(node.mapped());
    }

    std::optional<std::int64_t> nextDue() const {
        if (byDue_.empty()) return std::nullopt;
        return byDue_.begin()->first.first;
    }

    // The earliest work due at or before `limitNs`, taken off the schedule.
    std::optional<Work> takeDue(std::int64_t limitNs) {
        if (byDue_.empty() || byDue_.begin()->first.first > limitNs) return std::nullopt;
        auto first = byDue_.begin();
        Work work = std::move(first->second);
        byDue_.erase(first);
        dueOf_.erase(work.id);
        return work;
    }

    std::size_t size() const { return byDue_.size(); }

    // Empties the schedule; the caller destroys the tasks outside its lock.
    std::map<std::pair<std::int64_t, Clock::WorkId>, Work> takeAll() {
        dueOf_.clear();
        return std::exchange(byDue_, {});
    }

private:
    using Key = std::pair<std::int64_t, Clock::WorkId>;
    std::map<Key, Work> byDue_;
    std::unordered_map<Clock::WorkId, std::int64_t> dueOf_;
    Clock::WorkId lastId_ = 0;
};

}  // namespace base
