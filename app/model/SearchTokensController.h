// Asks the backend for suggested typed tokens and hands them to its delegate (a token field): the common
// tokens
// ("getcommontags"), and the tokens that begin with the typed prefix ("getprefixedtags") once the prefix is
// 3 UTF-16 units or longer. Each new prefix supersedes the one before: only the answer for the latest prefix
// reaches the delegate. A prefix too short to ask about is answered at once with nothing (not an empty list).
//
// setPrefix and refreshCommonTokens are called on the main thread. The delegate receives network answers on
// the request's callback queue and moves them to the main queue itself. An answer that is not a JSON array,
// a failed request and a body that does not parse all give an empty list; entries that are not token objects
// are skipped.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/DeetSearchToken.h"

namespace murvel {

class JSONVelloRetriever;
class SearchTokensController;

class SearchTokensDelegate {
public:
    virtual ~SearchTokensDelegate() = default;
    // The suggestions for the current prefix; nothing when the prefix is too short to ask about.
    virtual void receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) = 0;
    virtual void receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) = 0;
    virtual SearchTokensController* searchTokensController() { return nullptr; }
};

class SearchTokensController {
public:
    static constexpr std::size_t MinimumPrefixLength = 3;  // UTF-16 units

    SearchTokensController() = default;
    ~SearchTokensController();
    SearchTokensController(const SearchTokensController&) = delete;
    SearchTokensController& operator=(const SearchTokensController&) = delete;

    // Sends "getcommontags"; the request object is made once and sent again by every later call.
    void refreshCommonTokens();
    const std::optional<std::string>& prefix() const { return prefix_; }
    void setPrefix(std::optional<std::string> prefix);

    std::shared_ptr<JSONVelloRetriever> tokensRetriever() const;
    const std::shared_ptr<JSONVelloRetriever>& commonRetriever() const { return commonRetriever_.request; }
    std::shared_ptr<SearchTokensDelegate> delegate() const;
    void setDelegate(std::weak_ptr<SearchTokensDelegate> delegate);

    // The tokens of an answer: one per token object of a JSON array, in order.
    static std::vector<DeetSearchTokenPtr> tokensFromAnswer(const std::optional<base::Value>& answer);

private:
    void tokensAnswered(const JSONVelloRetriever* request);

    std::optional<std::string> prefix_;
    mutable std::mutex lock_;  // the current prefix request and the delegate, read on the callback queue
    // Their deliveries end first in the destructor: no answer reaches a controller being destroyed.
    RequestSlot<JSONVelloRetriever> tokensRetriever_;
    RequestSlot<JSONVelloRetriever> commonRetriever_;
    std::weak_ptr<SearchTokensDelegate> delegate_;
};

}  // namespace murvel
