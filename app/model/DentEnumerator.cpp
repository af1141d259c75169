/*
 * Walks a filter's records one per call over a single query request, made on the first nextObject
 * and then asked for further pages. A handler waits in nextObjectHandler_ while a page is on its
 * way, which is when the observation is set; a newer call replaces it. pageArrived ends the
 * observation and handOverNext answers the handler, moving lastReturnedItem_, the index that both
 * directions share.
 */
#include "model/DentEnumerator.h"

#include "Vello/AnswerDelivery.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/QueryVelloRetriever.h"

namespace murvel {

std::shared_ptr<DentEnumerator> DentEnumerator::withDentFilter(DentFilterPtr filter, std::int64_t) {
    return std::make_shared<DentEnumerator>(Private{},
                                            filter ? std::move(filter) : DentFilter::emptyFilter());
}

DentEnumerator::~DentEnumerator() = default;

void DentEnumerator::observe() {
    // The enumerator keeps one request and takes each page it answers.
    dataRetriever_.observation =
        deliverOnMain(dataRetriever_.request, base::weakSelf(this), anyAnswer,
                      parseOff(&QueryVelloRetriever::items), &DentEnumerator::pageArrived);
}

void DentEnumerator::nextObject(Handler handler) {
    nextObjectHandler_ = std::move(handler);
    if (!dataRetriever_.request) {
        auto path = filter_->urlRepresentation();
        // Without a path form no request is made, so the handler gets nullptr and the next call
        // tries again.
        if (!path) {
            handOverNext();
            return;
        }
        dataRetriever_.request = QueryVelloRetriever::withCommand(
            "query", {*path}, static_cast<std::uint64_t>(chunkSize_), std::nullopt);
        dataRetriever_.request->setInitialOffset(0);
        observe();
        dataRetriever_.request->fetch();
        return;
    }
    if (dataRetriever_.observation) return;  // a page is on its way: the handler gets its first record
    if (lastReturnedItem_ + 1 < static_cast<std::int64_t>(loaded_.size())) {
        handOverNext();
        return;
    }
    if (dataRetriever_.request->requestMore()) {
        observe();
        return;
    }
    handOverNext();
}

void DentEnumerator::pageArrived(std::shared_ptr<const std::vector<DentPtr>> items) {
    if (!dataRetriever_.observation) return;
    dataRetriever_.observation.cancel();
    // The list is replaced while the index stays, so the items must run from the first record on,
    // not just hold the new page.
    if (items) loaded_.assign(items->begin(), items->end());
    handOverNext();
}

void DentEnumerator::handOverNext() {
    // Taken out and cleared before the call, so a handler that calls nextObject again does not
    // lose its new handler.
    auto handler = std::move(nextObjectHandler_);
    nextObjectHandler_ = nullptr;
    if (!handler) return;
    if (lastReturnedItem_ + 1 < static_cast<std::int64_t>(loaded_.size())) {
        ++lastReturnedItem_;
        handler(loaded_[static_cast<std::size_t>(lastReturnedItem_)]);
    } else {
        handler(nullptr);
    }
}

void DentEnumerator::previousObject(Handler handler) {
    previousObjectHandler_ = std::move(handler);
    auto call = std::move(previousObjectHandler_);
    previousObjectHandler_ = nullptr;
    if (!call) return;
    // At index 2 this steps back and hands out record 1; at index 0, or before any record was
    // handed out, the index stays.
    if (lastReturnedItem_ <= 0) {
        call(nullptr);
        return;
    }
    --lastReturnedItem_;
    call(loaded_[static_cast<std::size_t>(lastReturnedItem_)]);
}

}  // namespace murvel
