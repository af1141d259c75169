// A page of the tags that a filter's records carry ("query" with "which", "list"), or the filter's index
// of tags ("gettagindex").
#pragma once

#include "model/FilterListVelloRetriever.h"

namespace murvel {

class TagsVelloRetriever : public FilterListVelloRetriever {
public:
    using Ptr = std::shared_ptr<TagsVelloRetriever>;
    using FilterListVelloRetriever::FilterListVelloRetriever;

    static Ptr withDataOffset(std::int64_t offset, std::int64_t count, std::int32_t sortOrder,
                              DentFilterPtr filter) {
        return makeList<TagsVelloRetriever>("which", offset, count, sortOrder, std::move(filter));
    }
    static Ptr withIndexFilter(DentFilterPtr filter) {
        return makeIndex<TagsVelloRetriever>("gettagindex", std::move(filter));
    }
};

}  // namespace murvel
