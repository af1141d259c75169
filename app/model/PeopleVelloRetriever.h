// A page of the persons that a filter's records carry ("query" with "who", "list"), or the filter's index
// of persons ("getpersonindex").
#pragma once

#include "model/FilterListVelloRetriever.h"

namespace murvel {

class PeopleVelloRetriever : public FilterListVelloRetriever {
public:
    using Ptr = std::shared_ptr<PeopleVelloRetriever>;
    using FilterListVelloRetriever::FilterListVelloRetriever;

    static Ptr withDataOffset(std::int64_t offset, std::int64_t count, std::int32_t sortOrder,
                              DentFilterPtr filter) {
        return makeList<PeopleVelloRetriever>("who", offset, count, sortOrder, std::move(filter));
    }
    static Ptr withIndexFilter(DentFilterPtr filter) {
        return makeIndex<PeopleVelloRetriever>("getpersonindex", std::move(filter));
    }
};

}  // namespace murvel
