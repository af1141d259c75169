// "gettopics" with a category, an offset and a count.
#pragma once

#include "Vello/JSONVelloRetriever.h"

namespace murvel {

// Keeps offset and count as numbers beside the path text, so whoever receives the answer can tell
// which slice was asked for. The constructor does not compare them with the query; withDataOffset
// derives both from the same arguments.
class TopicsVelloRetriever : public JSONVelloRetriever {
public:
    using Ptr = std::shared_ptr<TopicsVelloRetriever>;

    TopicsVelloRetriever(Token t, std::vector<std::string> query, std::int64_t offset, std::int64_t count)
        : JSONVelloRetriever(t, "gettopics", std::move(query)), offset_(offset), count_(count) {}
    static Ptr withDataOffset(std::int64_t offset, std::int64_t count, const std::string& category);

    std::int64_t offset() const { return offset_; }
    std::int64_t count() const { return count_; }

private:
    std::int64_t offset_;
    std::int64_t count_;
};

}  // namespace murvel
