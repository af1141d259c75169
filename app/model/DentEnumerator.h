// The older enumerator that hands out the records of a filter one per call, forwards and backwards, loading
// pages of `chunkSize` records as it goes. Answers come on the main queue: at once when the record is loaded,
// else when its page arrives; nothing (nullptr) past either end or when a page fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/Dent.h"
#include "model/DentFilter.h"

namespace murvel {

class QueryVelloRetriever;

class DentEnumerator : public std::enable_shared_from_this<DentEnumerator> {
    struct Private {};

public:
    using Handler = std::function<void(DentPtr dent)>;

    DentEnumerator(Private, DentFilterPtr filter) : filter_(std::move(filter)) {}
    // nullptr: every record. The start index has no effect: the walk always starts at the first record.
    static std::shared_ptr<DentEnumerator> withDentFilter(DentFilterPtr filter, std::int64_t startAt = 0);
    ~DentEnumerator();

    void nextObject(Handler handler);
    void previousObject(Handler handler);
    std::int64_t currentIndex() const { return lastReturnedItem_; }

    bool observing() const { return static_cast<bool>(dataRetriever_.observation); }
    const DentFilterPtr& filter() const { return filter_; }
    const std::shared_ptr<QueryVelloRetriever>& dataRetriever() const { return dataRetriever_.request; }
    std::int64_t chunkSize() const { return chunkSize_; }
    void setChunkSize(std::int64_t size) { chunkSize_ = size > 0 ? size : 1; }
    std::int64_t lastReturnedItem() const { return lastReturnedItem_; }

private:
    void observe();
    void pageArrived(std::shared_ptr<const std::vector<DentPtr>> items);
    void handOverNext();

    DentFilterPtr filter_;
    RequestSlot<QueryVelloRetriever> dataRetriever_;
    Handler nextObjectHandler_;
    Handler previousObjectHandler_;
    std::int64_t chunkSize_ = 10;
    std::int64_t lastReturnedItem_ = -1;
    std::vector<DentPtr> loaded_;
};

}  // namespace murvel
