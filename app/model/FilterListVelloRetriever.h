// The common form of the people and tag requests: a page of a list ("query" with the list's name, "list",
// the filter, offset, count and order) or the index of a filter.
#pragma once

#include <cstdint>

#include "Vello/JSONVelloRetriever.h"
#include "model/DentFilter.h"

namespace murvel {

class FilterListVelloRetriever : public JSONVelloRetriever {
public:
    FilterListVelloRetriever(Token t, std::string command, std::vector<std::string> query)
        : JSONVelloRetriever(t, std::move(command), std::move(query)) {}

    std::int32_t sortOrder() const { return sortOrder_; }
    std::int64_t offset() const { return offset_; }
    std::int64_t count() const { return count_; }
    const DentFilterPtr& filter() const { return filter_; }

    // The filter's path form; the empty filter's when there is no filter (an empty component would shift the
    // arguments after it); nothing when the filter cannot be written (already reported).
    static std::optional<std::string> filterComponent(const DentFilterPtr& filter);
    // 1 "time", 2 "count", anything else "alphabetic".
    static std::string sortOrderComponent(std::int32_t sortOrder);

protected:
    template <class T>
    static std::shared_ptr<T> makeList(const char* list, std::int64_t offset, std::int64_t count,
                                       std::int32_t sortOrder, DentFilterPtr filter) {
        auto component = filterComponent(filter);
        auto retriever = std::make_shared<T>(
            Token{}, "query",
            std::vector<std::string>{list, "list", component.value_or(""), std::to_string(offset),
                                     std::to_string(count), sortOrderComponent(sortOrder)});
        retriever->sortOrder_ = sortOrder;
        retriever->offset_ = offset;
        retriever->count_ = count;
        retriever->finish(std::move(filter), component.has_value());
        return adopt(std::move(retriever));
    }

    template <class T>
    static std::shared_ptr<T> makeIndex(const char* command, DentFilterPtr filter) {
        auto component = filterComponent(filter);
        auto retriever =
            std::make_shared<T>(Token{}, command, std::vector<std::string>{component.value_or("")});
        retriever->finish(std::move(filter), component.has_value());
        return adopt(std::move(retriever));
    }

private:
    void finish(DentFilterPtr filter, bool componentOk) {
        filter_ = std::move(filter);
        if (!componentOk) markArgumentsInvalid();
    }

    std::int32_t sortOrder_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t count_ = 0;
    DentFilterPtr filter_;
};

}  // namespace murvel
