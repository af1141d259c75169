// A named set of records as a wheel item: chosen records (an "inDentIds" filter of their numbers), or all
// records of a filter. Its record count is known at once for chosen records and asked from the backend
// ("querycount") for a filter; -1 while unknown, also after a count that failed.
#pragma once

#include <vector>

#include "model/Dent.h"
#include "model/WheelActionItemBase.h"

namespace murvel {

class DentCollection : public WheelActionItemBase {
public:
    DentCollection(const std::vector<DentPtr>& dents, std::string filterName);
    DentCollection(DentFilterPtr filter, std::string filterName);

    const DentFilterPtr& filter() const { return filter_; }
    void setFilter(DentFilterPtr filter) { filter_ = std::move(filter); }
    const std::string& filterName() const { return filterName_; }
    void setFilterName(std::string name) { filterName_ = std::move(name); }
    std::int64_t itemCount() const { return itemCount_; }
    void setItemCount(std::int64_t count) { itemCount_ = count; }

    std::string actionTitle() const override { return filterName_; }
    std::optional<std::string> itemInfo() const override { return filterName_; }
    DentFilterPtr dentFilter() const override { return filter_; }
    // Asks the backend every time; stores the answer as itemCount and calls `completion` on the main queue.
    void calculateDentCount(CountCompletion completion) override;
    bool respondsTo(Optional operation) const override;

private:
    DentFilterPtr filter_;
    std::string filterName_;
    std::int64_t itemCount_ = -1;
};

}  // namespace murvel
