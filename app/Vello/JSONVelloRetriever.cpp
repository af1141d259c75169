/*
 * Sends a JSON request and publishes its outcome as "response". fetch() either fails at once or
 * hands over to VelloRetriever, which uses requestPath() for the address and retrieveData() or
 * handleError() for the outcome. Success and failure both end in setResponse(), which stores the
 * value under responseLock_ and then notifies the observers.
 */
#include "Vello/JSONVelloRetriever.h"

#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "base/Json.h"

namespace murvel {

namespace {

// The shape check of "gettopics" answers: the message of the last failure, or nothing.
std::optional<std::string> topicsShapeError(const base::Value& root) {
    // The scan goes on after a failure, so a later one replaces the message. If topic 1 is a
    // string and topic 2 lacks its queryFilter, the message names object 2.
    const auto* topics = root.getArray();
    if (!topics) return "wrong class for gettopics root result";
    std::optional<std::string> message;
    for (std::size_t i = 0; i < topics->size(); ++i) {
        const auto* topic = (*topics)[i].getDictionary();
        if (!topic) {
            message = "wrong class for gettopics array object " + std::to_string(i);
            continue;
        }
        auto filter = topic->getDictionary("queryFilter");
        if (!filter) {
            message = "wrong class for gettopics queryFilter object " + std::to_string(i);
            continue;
        }
        const auto* tokens = filter->find("tokens");
        // A filter without "tokens" is accepted; one whose "tokens" is not an array is not.
        if (!tokens) continue;
        if (!tokens->isArray()) {
            message = "wrong class for gettopics queryFilter/tokens object " + std::to_string(i);
            continue;
        }
        for (std::size_t j = 0; j < tokens->array().size(); ++j) {
            const auto* token = tokens->array()[j].getDictionary();
            // Topic and token index, so "1:0" is the first token of the second topic.
            auto at = std::to_string(i) + ":" + std::to_string(j);
            if (!token)
                message = "wrong class for gettopics queryFilter/tokens object " + at;
            else if (!token->getString("displayValue"))
                message = "wrong class for gettopics queryFilter/tokens/displayValue object " + at;
        }
    }
    return message;
}

}  // namespace

JSONVelloRetriever::JSONVelloRetriever(Token t, std::optional<std::string> command,
                                       std::optional<std::vector<std::string>> query)
    : VelloRetriever(t), command_(std::move(command)) {
    // Without a query path_ stays unset, and requestPath() then adds no parameters to the command.
    if (query) path_ = joined(*query);
}

JSONVelloRetriever::Ptr JSONVelloRetriever::withQuery(std::vector<std::string> query) {
    return adopt(std::make_shared<JSONVelloRetriever>(Token{}, std::nullopt, std::move(query)));
}

JSONVelloRetriever::Ptr JSONVelloRetriever::withCommand(std::string command) {
    return adopt(std::make_shared<JSONVelloRetriever>(Token{}, std::move(command), std::nullopt));
}

JSONVelloRetriever::Ptr JSONVelloRetriever::withCommand(std::string command, std::vector<std::string> query) {
    return adopt(std::make_shared<JSONVelloRetriever>(Token{}, std::move(command), std::move(query)));
}

// Returns a copy made under the lock, so a later setResponse() does not change what the caller
// holds.
std::optional<base::Value> JSONVelloRetriever::response() const {
    std::lock_guard guard(responseLock_);
    return response_;
}

// The lock is released before didChange(), because an observer that reads response() takes the
// same non-recursive mutex.
void JSONVelloRetriever::setResponse(std::optional<base::Value> response) {
    {
        std::lock_guard guard(responseLock_);
        response_ = std::move(response);
    }
    didChange("response");
}

// With invalid arguments the failure is published during this call, so observers and the error
// handler must be set before it.
void JSONVelloRetriever::fetch() {
    if (argumentsInvalid_) {
        failWithoutAnswer();
        return;
    }
    VelloRetriever::fetch();
}

std::optional<std::string> JSONVelloRetriever::requestPath() {
    if (!command_) return path_.value_or("");
    std::vector<std::string> rest;
    if (path_) rest.push_back(*path_);
    return sessionPath(*command_, rest);
}

void JSONVelloRetriever::retrieveData(const base::Data& data, const std::optional<std::string>&) {
    // Null filtering comes before the shape check, which changes its result: the answer [null]
    // fails the check unfiltered, but passes as [] when filtered. The indexes in the message then
    // count the filtered array.
    std::optional<base::Value> value =
        filterNulls_ ? nonNullJSONObjectWithData(data.view()) : base::Json::parse(data.view());
    if (value && command_ == "gettopics") {
        // A badly shaped answer is reported and dropped, so observers see nothing instead of a
        // value they cannot read.
        if (auto message = topicsShapeError(*value)) {
            ErrorReporter::reportError(nullptr, std::nullopt, "Backend response format error: " + *message);
            value.reset();
        }
    }
    setResponse(std::move(value));
}

bool JSONVelloRetriever::handleError(const std::optional<base::Error>& error,
                                     const std::optional<net::Response>& response, const net::URL& url,
                                     const base::Data& data, base::SourceLocation where) {
    const Settled settled = settleFailure(errorHandler_, error, response, url, data, where);
    // While the failure still waits, nothing is published, so observers do not take it for the
    // final outcome.
    if (settled != Settled::waits) setResponse(std::nullopt);
    return settled != Settled::reported;
}

void JSONVelloRetriever::failWithoutAnswer() {
    settleFailureWithoutAnswer(errorHandler_);
    setResponse(std::nullopt);
}

void JSONVelloRetriever::requestDisabled() {
    failWithoutAnswer();
}

}  // namespace murvel
