/*
 * Turns a typed prefix, or a request for the common tags, into backend requests, and passes the
 * parsed answers to a weakly held delegate. Observations are attached before a request is fetched,
 * and a new prefix cancels the previous observation. The lock covers the current prefix request
 * and the delegate pointer, and is released before the delegate is called.
 */
#include "model/SearchTokensController.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/RequestHelpers.h"
#include "base/Text.h"

namespace murvel {

SearchTokensController::~SearchTokensController() {
    tokensRetriever_.observation.cancel();
    commonRetriever_.observation.cancel();
}

std::shared_ptr<JSONVelloRetriever> SearchTokensController::tokensRetriever() const {
    std::lock_guard guard(lock_);
    return tokensRetriever_.request;
}

std::shared_ptr<SearchTokensDelegate> SearchTokensController::delegate() const {
    std::lock_guard guard(lock_);
    // The result is null once the delegate is gone; otherwise the caller's strong pointer keeps it
    // alive during the call.
    return delegate_.lock();
}

void SearchTokensController::setDelegate(std::weak_ptr<SearchTokensDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::vector<DeetSearchTokenPtr> SearchTokensController::tokensFromAnswer(
    const std::optional<base::Value>& answer) {
    std::vector<DeetSearchTokenPtr> tokens;
    if (!answer || !answer->isArray()) return tokens;
    for (const auto& entry : answer->array())
        if (const auto* object = entry.getDictionary())
            tokens.push_back(DeetSearchToken::withDictionary(*object));
    return tokens;
}

void SearchTokensController::refreshCommonTokens() {
    if (!commonRetriever_.request) {
        commonRetriever_.request = JSONVelloRetriever::withCommand("getcommontags");
        commonRetriever_.observation =
            deliverOnAnswerQueue(commonRetriever_.request, this,
                                 [](SearchTokensController& self, const JSONVelloRetriever::Ptr& request) {
                                     auto tokens = tokensFromAnswer(request->response());
                                     if (auto target = self.delegate())
                                         target->receivedCommonTokens(std::move(tokens));
                                 });
    }
    // Outside the block above, so later calls resend the same request through the observation
    // already attached.
    commonRetriever_.request->fetch();
}

void SearchTokensController::setPrefix(std::optional<std::string> prefix) {
    prefix_ = std::move(prefix);
    // The earlier request may still be answered, but its answer no longer reaches the delegate.
    tokensRetriever_.observation.cancel();
    // Counts UTF-16 units, not bytes: "éa" is 3 bytes in UTF-8 but only 2 units, so it is not
    // asked about.
    if (prefix_ && base::utf16Length(*prefix_) >= MinimumPrefixLength) {
        auto request = JSONVelloRetriever::withCommand(
            "getprefixedtags", {stringByAddingPercentEscapesForNonASCIICharacters(*prefix_)});
        {
            std::lock_guard guard(lock_);
            // Stored before the fetch, since tokensAnswered compares an incoming answer with this
            // pointer.
            tokensRetriever_.request = request;
        }
        tokensRetriever_.observation = deliverOnAnswerQueue(
            request, this, [](SearchTokensController& self, const JSONVelloRetriever::Ptr& r) {
                self.tokensAnswered(r.get());
            });
        request->fetch();
        return;
    }
    {
        std::lock_guard guard(lock_);
        tokensRetriever_.request.reset();
    }
    // The lock must be free here, because delegate() takes the same non-recursive mutex.
    if (auto target = delegate()) target->receivedTokens(std::nullopt);
}

void SearchTokensController::tokensAnswered(const JSONVelloRetriever* request) {
    std::shared_ptr<JSONVelloRetriever> current;
    {
        std::lock_guard guard(lock_);
        // An answer already under way when the prefix changes from "abc" to "abcd" carries the old
        // request's pointer and is dropped here.
        if (tokensRetriever_.request.get() != request) return;  // superseded
        current = tokensRetriever_.request;
    }
    auto tokens = tokensFromAnswer(current->response());
    if (auto target = delegate()) target->receivedTokens(std::move(tokens));
}

}  // namespace murvel
