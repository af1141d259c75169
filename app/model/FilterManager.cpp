/*
 * Stores the current filter and notifies its observers on every write.
 */
#include "model/FilterManager.h"

namespace murvel {

FilterManager& FilterManager::manager() {
    static FilterManager* const shared = new FilterManager();
    return *shared;
}

void FilterManager::setDentFilter(DentFilterPtr filter) {
    // Stored before the notice, so an observer that reads dentFilter() back gets the new filter.
    dentFilter_ = std::move(filter);
    didChange("dentFilter");
}

}  // namespace murvel
