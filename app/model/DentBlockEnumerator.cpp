/*
 * Counts the records of a filter and walks them page by page, with answers and time-outs meeting
 * on the main queue. A count and a walk run side by side: each has its own handler, request slot
 * and generation number, and they share the filter and the self reference. Starting and finishing
 * raise the generation number, so an answer or timer that carries an older number does nothing. A
 * walk alternates between fetchPage and handlePage until a short or failed page, a refusal by the
 * record block or a time-out leads to finishEnumeration.
 */
#include "model/DentBlockEnumerator.h"

#include <cctype>
#include <charconv>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/QueryVelloRetriever.h"

namespace murvel {

DentBlockEnumerator::Ptr DentBlockEnumerator::withDentFilter(DentFilterPtr filter) {
    return std::make_shared<DentBlockEnumerator>(Private{}, std::move(filter));
}

DentBlockEnumerator::~DentBlockEnumerator() = default;

std::optional<std::int64_t> DentBlockEnumerator::countFromAnswer(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    const char* begin = answer->data();
    const char* end = begin + answer->size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // from_chars accepts a minus sign but no plus sign, so a plus has to be skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    std::int64_t count = 0;
    auto [stop, error] = std::from_chars(begin, end, count);
    // Text after the digits is ignored: " +42 x" gives 42. "-3" parses and is refused here, and a
    // number too large for 64 bits comes back as an error, so it gives nothing as well.
    if (error != std::errc() || stop == begin || count < 0) return std::nullopt;
    return count;
}

std::optional<std::string> DentBlockEnumerator::filterPath() const {
    if (!filter_) return DentFilter::emptyFilterURLRepresentation();
    return filter_->urlRepresentation();
}

void DentBlockEnumerator::countWithCompletionHandler(CountHandler handler) {
    countCompletionHandler_ = std::move(handler);
    selfReference_ = shared_from_this();
    // The number is captured by the answer and by the timer below; whichever comes first raises it
    // in finishCount and so disarms the other.
    auto generation = ++countGeneration_;
    auto weak = base::weakSelf(this);
    auto path = filterPath();
    if (!path) {
        // The filter could not be written (already reported): no count, but still an answer.
        base::DispatchQueue::main()->async([weak, generation] {
            if (auto self = weak.lock(); self && self->countGeneration_ == generation)
                self->finishCount(std::nullopt);
        });
        return;
    }
    countRetriever_.request = StringVelloRetriever::withCommand("querycount", {*path});
    countRetriever_.observation = deliverOnMain(
        countRetriever_.request, weak,
        [generation](const DentBlockEnumerator& self) { return self.countGeneration_ == generation; },
        parseOff([](const StringVelloRetriever& request) { return countFromAnswer(request.response()); }),
        &DentBlockEnumerator::finishCount);
    // The timer is not cancelled when the answer comes; it fires later, finds a newer generation
    // or no object, and does nothing. The weak reference keeps it from holding the enumerator for
    // the whole delay.
    base::DispatchQueue::main()->asyncAfter(AnswerTimeout, [weak, generation] {
        if (auto self = weak.lock(); self && self->countGeneration_ == generation)
            self->finishCount(std::nullopt);
    });
    // Sent last, when the observation and the time-out are already in place.
    countRetriever_.request->fetch();
}

void DentBlockEnumerator::finishCount(std::optional<std::int64_t> count) {
    ++countGeneration_;  // later answers and the time-out of this count are ignored
    countRetriever_.reset();
    // The handler leaves the member before it runs. A handler that starts another count therefore
    // fills an empty member, and releaseIfIdle then sees the new count and keeps the object alive.
    auto handler = std::move(countCompletionHandler_);
    countCompletionHandler_ = nullptr;
    auto keepAlive = selfReference_;
    if (handler) handler(count.value_or(UnknownCount));
    releaseIfIdle();
}

void DentBlockEnumerator::enumerateDentsWithChunkSize(std::uint64_t chunkSize,
                                                      NextObjectHandler nextObjectHandler,
                                                      CompletionHandler completionHandler) {
    nextObjectHandler_ = std::move(nextObjectHandler);
    // A set completion marks a walk as under way for handlePage and releaseIfIdle, so a missing
    // one is replaced by a function that does nothing.
    dataCompletionHandler_ = completionHandler ? std::move(completionHandler) : [] {};
    selfReference_ = shared_from_this();
    // With a size of 0 no page could be shorter than the chunk, and the walk would not find its
    // end.
    chunkSize_ = chunkSize > 0 ? chunkSize : 1;
    received_ = 0;
    handedOver_.clear();
    fetchPage();
}

void DentBlockEnumerator::fetchPage() {
    auto generation = ++pageGeneration_;
    auto weak = base::weakSelf(this);
    auto path = filterPath();
    if (!path) {
        base::DispatchQueue::main()->async([weak, generation] {
            if (auto self = weak.lock(); self && self->pageGeneration_ == generation)
                self->finishEnumeration();
        });
        return;
    }
    // One request per page: its answer always belongs to its offset, whatever re-sends it.
    dataRetriever_.request = QueryVelloRetriever::withCommand("query", {*path}, chunkSize_, std::nullopt);
    // With chunks of 10 and two full pages received, the third request starts at offset 20.
    dataRetriever_.request->setInitialOffset(static_cast<std::int64_t>(received_));
    // handlePage() takes the page of the current generation only.
    dataRetriever_.observation =
        deliverOnMain(dataRetriever_.request, weak, anyAnswer, parseOff(&QueryVelloRetriever::items),
                      [generation](DentBlockEnumerator& self, QueryVelloRetriever::Items items) {
                          self.handlePage(generation, std::move(items));
                      });
    // Each page gets its own time-out, so a long walk may take longer than AnswerTimeout in total.
    base::DispatchQueue::main()->asyncAfter(AnswerTimeout, [weak, generation] {
        if (auto self = weak.lock(); self && self->pageGeneration_ == generation) self->finishEnumeration();
    });
    dataRetriever_.request->fetch();
}

void DentBlockEnumerator::handlePage(std::uint64_t generation,
                                     std::shared_ptr<const std::vector<DentPtr>> items) {
    if (generation != pageGeneration_ || !dataCompletionHandler_) return;
    ++pageGeneration_;  // a second answer for this page is not handed over again
    if (!items) {
        finishEnumeration();  // the page failed: end after the records handed over so far
        return;
    }
    // Keeps the object alive to the end of this method, even when finishEnumeration drops the self
    // reference on the way.
    auto keepAlive = selfReference_;
    for (const auto& dent : *items) {
        if (!dent) continue;
        auto id = dent->dentId();
        // insert reports false for a number already seen. Records without a "dentId" cannot be
        // compared and are handed over each time.
        if (!id.isNull() && !handedOver_.insert(id).second) continue;
        if (!nextObjectHandler_(dent)) {
            finishEnumeration();
            return;
        }
    }
    // Counts the whole page, including skipped empty entries and duplicates, because the offset
    // refers to what the backend sent and not to what was handed over.
    received_ += items->size();
    // A page shorter than the chunk is the last one: 25 records in chunks of 10 end with the page
    // of 5, while 20 records need a third, empty page to end.
    if (items->size() < chunkSize_) {
        finishEnumeration();
        return;
    }
    fetchPage();
}

// Common end of a walk, whether complete, stopped, failed or timed out. State is cleared before
// the completion runs, so the completion may start a new walk on the same enumerator.
void DentBlockEnumerator::finishEnumeration() {
    ++pageGeneration_;
    dataRetriever_.reset();
    auto completion = std::move(dataCompletionHandler_);
    dataCompletionHandler_ = nullptr;
    nextObjectHandler_ = nullptr;
    handedOver_.clear();
    auto keepAlive = selfReference_;
    if (completion) completion();
    releaseIfIdle();
}

// Called after each finish; the self reference goes only when neither a count nor a walk has a
// handler left, since one may outlast the other.
void DentBlockEnumerator::releaseIfIdle() {
    if (!countCompletionHandler_ && !dataCompletionHandler_) selfReference_.reset();
}

}  // namespace murvel
