// The records marked in a list while multi-select is on. Either an explicit set of records, or every record
// of a filter minus some excluded records ("whole-filter mode", entered with selectAllForFilter), whose size
// comes from the backend's "querycount". Publishes its size under the observable key "count"; every toggle
// and select-all notifies once. Main thread only; the count answer is moved to the main queue.
//
// count() answers UnknownCount (the largest signed 64-bit value) while the backend's count is awaited, and
// also after the count request failed (the failure notifies "count" once; the next toggle or select-all asks
// again). A known count minus the excluded records never goes below 0. The answer of a count asked for an
// earlier filter is dropped: selecting all for another filter asks again.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/KeyValueObservable.h"
#include "model/Dent.h"
#include "model/DentFilter.h"

namespace murvel {

class DentBlockEnumerator;

// Records in sets: hashed and compared by "dentId".
struct DentHash {
    std::size_t operator()(const DentPtr& dent) const {
        return dent ? static_cast<std::size_t>(dent->hash()) : 0;
    }
};
struct DentEqual {
    bool operator()(const DentPtr& a, const DentPtr& b) const { return a == b || (a && b && a->isEqual(*b)); }
};
using DentSet = std::unordered_set<DentPtr, DentHash, DentEqual>;

class DentsSelection : public base::KeyValueObservable {
public:
    static constexpr std::uint64_t UnknownCount =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    using Block = std::function<void(const DentPtr& dent, bool& stop)>;

    DentsSelection() = default;
    ~DentsSelection();

    bool isUsingFilter() const { return static_cast<bool>(selectedFilter_); }
    bool isAllSelected() const {
        return isUsingFilter() && dentsExcludedFromFilter_ && dentsExcludedFromFilter_->empty();
    }
    bool isDentSelected(const DentPtr& dent) const;
    bool areDentsSelected(const std::vector<DentPtr>& dents) const;
    std::uint64_t count();
    // Explicit mode: the block over the set (unordered; it may stop the walk). Whole-filter mode: throws
    // std::invalid_argument("Cannot enumerate when filter is set").
    void enumerateDentsUsingBlock(const Block& block) const;
    // The distinct "dentId" values of the excluded records; ["-1"] when none is excluded.
    std::vector<std::string> excludedDentIds() const;
    void toggleDent(const DentPtr& dent);
    void toggleDents(const std::vector<DentPtr>& dents);
    void selectAllForFilter(DentFilterPtr filter);

    const DentSet& selectedDents() const { return selectedDents_; }
    void setSelectedDents(DentSet dents) { selectedDents_ = std::move(dents); }
    const DentFilterPtr& selectedFilter() const { return selectedFilter_; }
    void setSelectedFilter(DentFilterPtr filter) { selectedFilter_ = std::move(filter); }
    const std::optional<std::int64_t>& numberOfDentsForFilter() const { return numberOfDentsForFilter_; }
    void setNumberOfDentsForFilter(std::optional<std::int64_t> number) { numberOfDentsForFilter_ = number; }
    const std::optional<DentSet>& dentsExcludedFromFilter() const { return dentsExcludedFromFilter_; }
    void setDentsExcludedFromFilter(std::optional<DentSet> dents) {
        dentsExcludedFromFilter_ = std::move(dents);
    }
    // The count under way (it owns the "querycount" request), or nullptr.
    const std::shared_ptr<DentBlockEnumerator>& countRetriever() const { return countRetriever_; }

private:
    DentSet& targetSet();
    void countArrived(std::int64_t count);

    DentSet selectedDents_;
    DentFilterPtr selectedFilter_;
    std::optional<std::int64_t> numberOfDentsForFilter_;
    std::optional<DentSet> dentsExcludedFromFilter_;
    std::shared_ptr<DentBlockEnumerator> countRetriever_;
    bool countFailed_ = false;
    std::uint64_t countGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // answers check it: none after destruction
};

}  // namespace murvel
