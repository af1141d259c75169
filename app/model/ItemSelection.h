// A set of marked items (persons or tags) with the observable key "count", the common part of PeopleSelection
// and TagSelection. Items are members by identity. It has no whole-filter mode: isUsingFilter and
// isAllSelected answer false, so that screens can treat it like a record selection. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "base/KeyValueObservable.h"

namespace murvel {

template <class Item>
class ItemSelection : public base::KeyValueObservable {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Set = std::unordered_set<ItemPtr>;
    using Block = std::function<void(const ItemPtr& item, bool& stop)>;

    std::uint64_t count() const { return items_.size(); }
    bool isUsingFilter() const { return false; }
    bool isAllSelected() const { return false; }

protected:
    bool contains(const ItemPtr& item) const { return items_.count(item) > 0; }
    // Takes the item out when it is in, else adds it; notifies "count" once.
    void toggle(const ItemPtr& item) {
        Set updated = items_;
        if (!updated.erase(item) && item) updated.insert(item);
        items_ = std::move(updated);
        didChange("count");
    }
    void enumerate(const Block& block) const {
        bool stop = false;
        for (const auto& item : items_) {
            block(item, stop);
            if (stop) break;
        }
    }
    const Set& items() const { return items_; }
    void setItems(Set items) { items_ = std::move(items); }

private:
    Set items_;
};

}  // namespace murvel
