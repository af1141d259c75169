/*
 * Builds the request for one slice of a category's topics: the category is escaped so that a "/"
 * in it cannot split the path component, and offset and count follow as decimals.
 */
#include "Vello/TopicsVelloRetriever.h"

#include "Vello/RequestHelpers.h"

namespace murvel {

TopicsVelloRetriever::Ptr TopicsVelloRetriever::withDataOffset(std::int64_t offset, std::int64_t count,
                                                               const std::string& category) {
    return adopt(std::make_shared<TopicsVelloRetriever>(
        Token{},
        std::vector<std::string>{stringByAddingPercentEscapesForNonASCIICharacters(category),
                                 std::to_string(offset), std::to_string(count)},
        offset, count));
}

}  // namespace murvel
