/*
 * Builds a named record set from chosen records or from a given filter, and has a
 * DentBlockEnumerator count it on request.
 */
#include "model/DentCollection.h"

#include "base/SharedSelf.h"
#include "model/DentBlockEnumerator.h"

namespace murvel {

DentCollection::DentCollection(const std::vector<DentPtr>& dents, std::string filterName)
    : filterName_(std::move(filterName)), itemCount_(static_cast<std::int64_t>(dents.size())) {
    base::Array ids;
    for (const auto& dent : dents)
        if (dent) ids.push_back(dent->dentId());
    // Set in the body from the member, since the parameter has been moved from by now.
    filter_ = DentFilter::withDentIds(std::move(ids), filterName_);
}

DentCollection::DentCollection(DentFilterPtr filter, std::string filterName)
    : filter_(std::move(filter)), filterName_(std::move(filterName)) {}

void DentCollection::calculateDentCount(CountCompletion completion) {
    auto weak = base::weakSelf(this);
    // The enumerator keeps itself alive until it answers. The collection is held weakly, so
    // `completion` still gets the count when the collection is gone.
    DentBlockEnumerator::withDentFilter(filter_)->countWithCompletionHandler(
        [weak, completion = std::move(completion)](std::int64_t count) {
            if (auto self = weak.lock()) self->itemCount_ = count;
            if (completion) completion(count);
        });
}

bool DentCollection::respondsTo(Optional operation) const {
    return operation == Optional::CalculateDentCount || WheelActionItemBase::respondsTo(operation);
}

}  // namespace murvel
