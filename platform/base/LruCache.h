// A cache with a budget: values under keys, each with its cost (bytes, usually), the least recently used
// leaving first once the costs together pass the budget. Not synchronised: its owner guards it where threads
// share it. Each use is stamped from one process-wide count, so that caches can be compared by their least
// recently used values (gfx::ImageBudget lets the oldest of several go first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace base {

// The next use stamp: larger than every stamp given before, on any thread.
std::uint64_t nextUseStamp();

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t budget) : budget_(budget) {}

    // The value under `key`, which becomes the most recently used; nullptr when there is none.
    Value* find(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        recent_.splice(recent_.begin(), recent_, found->second);
        found->second->used = nextUseStamp();
        return &found->second->value;
    }

    // Keeps `value` under `key` (replacing what was there) as the most recently used, and lets the least
    // recently used go until the budget holds again. A value that alone costs more than the budget is not
    // kept.
    void put(const Key& key, Value value, std::size_t cost) {
        put(key, std::move(value), cost, [](const Key&, Value&) {});
    }
    // The same, calling `gone(key, value)` for each value let go (after it has left the cache).
    template <class Gone>
    void put(const Key& key, Value value, std::size_t cost, Gone&& gone) {
        erase(key);
        if (cost > budget_) return;
        recent_.push_front(Entry{key, std::move(value), cost, nextUseStamp()});
        index_.emplace(key, recent_.begin());
        used_ += cost;
        while (used_ > budget_) dropOldest(gone);
    }

    // The use stamp of the least recently used value; none when the cache is empty.
    std::optional<std::uint64_t> oldestUse() const {
        if (recent_.empty()) return std::nullopt;
        return recent_.back().used;
    }
    // Lets the least recently used value go, calling `gone(key, value)` once it has left the cache.
    void dropOldest() {
        dropOldest([](const Key&, Value&) {});
    }
    template <class Gone>
    void dropOldest(Gone&& gone) {
        if (recent_.empty()) return;
        Entry last = std::move(recent_.back());
        used_ -= last.cost;
        index_.erase(last.key);
        recent_.pop_back();
        gone(last.key, last.value);
    }

    bool erase(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        used_ -= found->second->cost;
        recent_.erase(found->second);
        index_.erase(found);
        return true;
    }

    void clear() {
        index_.clear();
        recent_.clear();
        used_ = 0;
    }

    std::size_t size() const { return index_.size(); }
    std::size_t used() const { return used_; }
    std::size_t budget() const { return budget_; }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
        std::uint64_t used;  // stamp of the latest use
    };

    std::size_t budget_, used_ = 0;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash, Equal> index_;
};

}  // namespace base
