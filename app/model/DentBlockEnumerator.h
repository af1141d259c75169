// Walks every record of a filter, page by page, and counts them: for operations that need all of a filter's
// records rather than the page a screen shows (sharing, playlists and cover collages, indexing, counting a
// collection).
//
//   auto enumerator = DentBlockEnumerator::withDentFilter(filter);
//   enumerator->countWithCompletionHandler([](std::int64_t count) { ... });       // "querycount"
//   enumerator->enumerateDentsWithChunkSize(10, [](const DentPtr& d) { ...; return true; }, [] { ... });
//
// The enumerator keeps itself alive while a count or a walk is under way, so a caller may start one and drop
// its reference. Every handler runs on the main queue. The count handler runs exactly once: with the count,
// or with UnknownCount when the request failed, the answer held no count, or no answer came in time. The
// record block is the only way to stop a walk early (answer false); the completion runs exactly once, after
// the last record handed over, also when a page fails or does not come in time.
//
// A walk never hands over a record twice: each page is its own request at the offset of the records received
// so far (a page sent again after a session change is recognised by its offset), it is not reloaded from the
// first page when the application becomes active, and a record whose "dentId" was already handed over is
// skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "model/Dent.h"
#include "model/DentFilter.h"

namespace murvel {

class QueryVelloRetriever;
class StringVelloRetriever;

class DentBlockEnumerator : public std::enable_shared_from_this<DentBlockEnumerator> {
    struct Private {};

public:
    using Ptr = std::shared_ptr<DentBlockEnumerator>;
    using CountHandler = std::function<void(std::int64_t count)>;
    using NextObjectHandler = std::function<bool(const DentPtr& dent)>;  // false: stop
    using CompletionHandler = std::function<void()>;

    static constexpr std::int64_t UnknownCount = -1;
    // How long a count or a page may take before the enumerator gives up on it.
    static constexpr double AnswerTimeout = 180.0;

    explicit DentBlockEnumerator(Private, DentFilterPtr filter) : filter_(std::move(filter)) {}
    // nullptr: every record (the empty filter).
    static Ptr withDentFilter(DentFilterPtr filter);
    ~DentBlockEnumerator();

    void countWithCompletionHandler(CountHandler handler);
    void enumerateDentsWithChunkSize(std::uint64_t chunkSize, NextObjectHandler nextObjectHandler,
                                     CompletionHandler completionHandler);

    // The count in a "querycount" answer: leading white space, an optional sign and digits. Nothing for
    // no answer, a text without a number, or a negative number.
    static std::optional<std::int64_t> countFromAnswer(const std::optional<std::string>& answer);

    const DentFilterPtr& filter() const { return filter_; }
    void setFilter(DentFilterPtr filter) { filter_ = std::move(filter); }
    const std::shared_ptr<QueryVelloRetriever>& dataRetriever() const { return dataRetriever_.request; }
    const std::shared_ptr<StringVelloRetriever>& countRetriever() const { return countRetriever_.request; }
    std::int64_t currentItem() const { return currentItem_; }
    void setCurrentItem(std::int64_t item) { currentItem_ = item; }

private:
    std::optional<std::string> filterPath() const;
    void finishCount(std::optional<std::int64_t> count);
    void fetchPage();
    void handlePage(std::uint64_t generation, std::shared_ptr<const std::vector<DentPtr>> items);
    void finishEnumeration();
    void releaseIfIdle();

    DentFilterPtr filter_;
    RequestSlot<QueryVelloRetriever> dataRetriever_;
    RequestSlot<StringVelloRetriever> countRetriever_;
    CountHandler countCompletionHandler_;
    NextObjectHandler nextObjectHandler_;
    CompletionHandler dataCompletionHandler_;
    std::int64_t currentItem_ = 0;
    Ptr selfReference_;

    std::uint64_t countGeneration_ = 0;
    std::uint64_t pageGeneration_ = 0;
    std::uint64_t chunkSize_ = 0;
    std::uint64_t received_ = 0;  // records received so far: the offset of the next page
    std::unordered_set<base::Value> handedOver_;
};

}  // namespace murvel
