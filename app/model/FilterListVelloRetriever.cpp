/*
 * Turns a filter and a sort order into text arguments for the list and index requests.
 */
#include "model/FilterListVelloRetriever.h"

namespace murvel {

std::optional<std::string> FilterListVelloRetriever::filterComponent(const DentFilterPtr& filter) {
    if (!filter) return DentFilter::emptyFilterURLRepresentation();
    // Nothing here makes makeList and makeIndex pass an empty text and mark the request's
    // arguments invalid.
    return filter->urlRepresentation();
}

std::string FilterListVelloRetriever::sortOrderComponent(std::int32_t sortOrder) {
    switch (sortOrder) {
        case 1:
            return "time";
        case 2:
            return "count";
        default:
            return "alphabetic";
    }
}

}  // namespace murvel
