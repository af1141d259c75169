/*
 * Asks the backend how many records and sources carry a tag, using a filter made from the tag's
 * name, and shares each answer among the callers waiting for it. A request passes through
 * requestCount(), which answers from a kept number, joins the request under way or starts one.
 * completeCount() ends that round: under the lock it stores the number and takes out the request
 * and the waiting list, then it answers the waiters on the main queue. The phrases and arguments
 * are read from the pinmark's own values and need no request.
 */
#include "model/Pinmark.h"

#include <charconv>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"

namespace murvel {

namespace {

// The whole answer as a decimal integer (surrounding white space allowed); nothing otherwise.
std::optional<std::int64_t> integerAnswer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t begin = text->find_first_not_of(" \t\r\n");
    std::size_t end = text->find_last_not_of(" \t\r\n");
    // A blank text stops here, before the two positions are used as offsets into it.
    if (begin == std::string::npos) return std::nullopt;
    std::int64_t value = 0;
    const char* first = text->data() + begin;
    const char* last = text->data() + end + 1;
    // from_chars stops at the first character that is no digit, so the end has to be compared too:
    // " 42\n" gives 42, "42 records" gives nothing. A number too large for 64 bits sets the error
    // code and gives nothing as well.
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

}  // namespace

Pinmark::~Pinmark() {
    // Stop hearing the requests before the counts go away.
    std::lock_guard guard(lock_);
    dentCount_.pending.observation.cancel();
    providerCount_.pending.observation.cancel();
}

std::vector<std::shared_ptr<Pinmark>> Pinmark::pinmarksFromArray(const base::Array& array) {
    std::vector<std::shared_ptr<Pinmark>> pinmarks;
    for (const auto& element : array)
        if (const auto* object = element.getDictionary()) pinmarks.push_back(withDictionary(*object));
    return pinmarks;
}

// Text is parsed again on each call, and argument() goes through here, so reading several
// arguments repeats the work.
std::optional<base::Dictionary> Pinmark::arguments() const {
    const base::Value& value = values()["arguments"];
    if (const auto* object = value.getDictionary()) return *object;
    if (const auto* text = value.getString()) {
        auto parsed = base::Json::parse(*text);
        if (parsed && parsed->isDictionary()) return parsed->dictionary();
    }
    return std::nullopt;
}

std::optional<std::string> Pinmark::argument(const char* key) const {
    auto args = arguments();
    const base::String* text = args ? args->getString(key) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

const std::vector<DeetSearchTokenPtr>& Pinmark::phraseTokens() {
    std::lock_guard guard(lock_);
    // An empty list of phrases is kept like a full one, so a pinmark without phrases is not
    // examined again. The reference handed out stays valid after the lock is released because the
    // list is built once.
    if (!phrases_) {
        std::vector<DeetSearchTokenPtr> tokens;
        auto args = arguments();
        if (auto phrases = args ? args->getArray("phrases") : std::nullopt)
            for (const auto& phrase : *phrases)
                if (const auto* text = phrase.getString())
                    tokens.push_back(
                        DeetSearchToken::withDictionary(base::Dictionary{{"displayValue", *text}}));
        phrases_ = std::move(tokens);
    }
    return *phrases_;
}

DentFilterPtr Pinmark::tagFilter() const {
    auto pinmarkName = name();
    if (!pinmarkName) return nullptr;
    auto token = DeetSearchToken::withDictionary(base::Dictionary{{"name", "tag"}, {"value", *pinmarkName}});
    return DentFilter::withDeetSearchTokens({token}, false);
}

std::optional<std::int64_t> Pinmark::dentCount() const {
    std::lock_guard guard(lock_);
    return dentCount_.value;
}

std::optional<std::int64_t> Pinmark::providerCount() const {
    std::lock_guard guard(lock_);
    return providerCount_.value;
}

bool Pinmark::isDentCountPending() const {
    std::lock_guard guard(lock_);
    return dentCount_.pending.request != nullptr;
}

bool Pinmark::isProviderCountPending() const {
    std::lock_guard guard(lock_);
    return providerCount_.pending.request != nullptr;
}

void Pinmark::requestDentCountWithCompletion(CountCompletion completion) {
    requestCount(Kind::Dents, std::move(completion));
}

void Pinmark::requestProviderCountWithCompletion(CountCompletion completion) {
    requestCount(Kind::Providers, std::move(completion));
}

void Pinmark::requestCount(Kind kind, CountCompletion completion) {
    auto self = base::strongSelf(this);
    std::unique_lock guard(lock_);
    Count& c = count(kind);
    if (c.value) {
        // Copied before unlocking, so that the completion runs without the lock and an answer
        // arriving meanwhile cannot change what it is told.
        auto known = c.value;
        guard.unlock();
        if (completion) completion(known, self);
        return;
    }
    auto filter = tagFilter();
    if (!filter) {
        guard.unlock();
        if (completion) completion(std::nullopt, self);
        return;
    }
    // Queued before the pending request is looked at, so a late caller simply joins it: three
    // calls during one request give one fetch and three answers. An empty completion is queued too
    // and skipped when the waiters are answered.
    c.completions.push_back(std::move(completion));
    if (c.pending.request) return;

    auto request = kind == Kind::Dents ? BackendCommands::queryCount(filter)
                                       : BackendCommands::queryProvidersText(filter);
    if (!request) {
        // The filter could not be written: nothing can be asked.
        guard.unlock();
        // The null request skips the identity check, so the completion queued just above is
        // answered with nothing.
        completeCount(kind, nullptr, std::nullopt);
        return;
    }
    std::weak_ptr<Pinmark> weak = self;
    c.pending.observation = deliverOnAnswerQueue(
        request, weak, [kind](Pinmark& pinmark, const std::shared_ptr<StringVelloRetriever>& r) {
            pinmark.completeCount(kind, r, integerAnswer(r->response()));
        });
    if (kind == Kind::Providers) {
        // A failed source count is answered (unknown) without an error alert.
        request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    }
    // completeCount() accepts an answer only from the request in this slot, so the slot must be
    // filled before fetch() can produce one.
    c.pending.request = request;
    guard.unlock();
    request->fetch();
}

void Pinmark::completeProviderCount(std::optional<std::int64_t> value) {
    // Without a request to compare, this ends whichever source count is pending. If that request
    // still answers later, completeCount() finds it gone from the slot and drops the answer.
    completeCount(Kind::Providers, nullptr, value);
}

void Pinmark::completeCount(Kind kind, const std::shared_ptr<StringVelloRetriever>& request,
                            std::optional<std::int64_t> value) {
    std::vector<CountCompletion> waiting;
    RequestSlot<StringVelloRetriever> ended;
    {
        std::lock_guard guard(lock_);
        Count& c = count(kind);
        if (request && c.pending.request != request) return;  // an answer of a request already ended
        c.value = value;
        // Taking the slot and the list out in one locked step gives each waiter one answer: a
        // caller who comes later finds either the kept value or an empty slot.
        ended = std::exchange(c.pending, {});
        waiting = std::exchange(c.completions, {});
    }
    // Let go of after the lock is released, since the delivery of an answer takes the same lock.
    ended.reset();
    auto self = base::strongSelf(this);
    for (auto& completion : waiting) {
        if (!completion) continue;
        // The block holds the pinmark strongly, so it lives until its last waiter has been
        // answered.
        base::DispatchQueue::main()->async(
            [completion = std::move(completion), value, self] { completion(value, self); });
    }
}

}  // namespace murvel
