// A smart tag the person defines and the backend applies: a vehicle (registration number), a residence
// (address) or another kind, described by phrases the backend looks for. Records that match carry the
// pinmark's name as a tag.
//
// Two numbers only the backend knows, the records that carry the pinmark and the sources they came from,
// are fetched on first request, shared by everyone asking meanwhile and then kept. A failed or unreadable
// count is unknown (nothing): every waiter hears nothing and the next request asks the backend again.
// Waiters are answered on the main queue, in the order they asked; a kept count (or a pinmark without a
// name) answers at once on the caller's thread. The waiting lists, counts and requests are guarded by the
// pinmark's own lock, since answers arrive on the request's callback queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/Dent.h"
#include "model/DentFilter.h"

namespace murvel {

class StringVelloRetriever;

class Pinmark : public Dent {
public:
    using CountCompletion =
        std::function<void(std::optional<std::int64_t> count, const std::shared_ptr<Pinmark>&)>;

    explicit Pinmark(const base::Dictionary& dictionary) : Dent(dictionary) {}
    ~Pinmark() override;
    static std::shared_ptr<Pinmark> withDictionary(const base::Dictionary& dictionary) {
        return std::make_shared<Pinmark>(dictionary);
    }
    // One pinmark per element that is an object, in order; other elements are skipped.
    static std::vector<std::shared_ptr<Pinmark>> pinmarksFromArray(const base::Array& array);

    // "vehicle", "residence" or another kind (values "streamType").
    std::optional<std::string> pinmarkCategory() const { return text("streamType"); }
    // values "arguments": an object, or the object that its JSON text holds; nothing otherwise.
    std::optional<base::Dictionary> arguments() const;
    // One token per phrase of `arguments`, in order; built on first use and kept.
    const std::vector<DeetSearchTokenPtr>& phraseTokens();
    // The provider-type ids the pinmark applies to (values "providerTypes"; null when absent).
    base::Value providerTypeIds() const { return values().get("providerTypes"); }
    std::optional<std::string> registrationNumber() const { return argument("registrationNumber"); }
    std::optional<std::string> countryCode() const { return argument("countryCode"); }
    std::optional<std::string> thoroughfare() const { return argument("thoroughfare"); }
    std::optional<std::string> locality() const { return argument("locality"); }
    std::optional<std::string> postalCode() const { return argument("postalCode"); }

    // The filter of the records that carry the pinmark's name as a tag; nothing without a name.
    DentFilterPtr tagFilter() const;

    void requestDentCountWithCompletion(CountCompletion completion);
    void requestProviderCountWithCompletion(CountCompletion completion);
    // Ends the source-count request with `count` (nothing: failed) and answers every waiter.
    void completeProviderCount(std::optional<std::int64_t> count);

    std::optional<std::int64_t> dentCount() const;
    std::optional<std::int64_t> providerCount() const;
    // Whether a count request is under way (tests and screens).
    bool isDentCountPending() const;
    bool isProviderCountPending() const;

private:
    struct Count {
        std::vector<CountCompletion> completions;
        std::optional<std::int64_t> value;
        RequestSlot<StringVelloRetriever> pending;
    };
    enum class Kind { Dents, Providers };

    std::optional<std::string> argument(const char* key) const;
    Count& count(Kind kind) { return kind == Kind::Dents ? dentCount_ : providerCount_; }
    void requestCount(Kind kind, CountCompletion completion);
    void completeCount(Kind kind, const std::shared_ptr<StringVelloRetriever>& request,
                       std::optional<std::int64_t> value);

    mutable std::recursive_mutex lock_;
    Count dentCount_;
    Count providerCount_;
    std::optional<std::vector<DeetSearchTokenPtr>> phrases_;
};

using PinmarkPtr = std::shared_ptr<Pinmark>;

}  // namespace murvel
