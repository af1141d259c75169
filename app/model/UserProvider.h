// One of the person's connected accounts (a mail account, a Dropbox, a Spotify...), as listed by
// "getproviders". A record like any other, with the backend's collection counts: total, this week, today.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "model/Dent.h"

namespace murvel {

class UserProvider : public Dent {
public:
    explicit UserProvider(const base::Dictionary& dictionary);
    static std::shared_ptr<UserProvider> withDictionary(const base::Dictionary& dictionary) {
        return std::make_shared<UserProvider>(dictionary);
    }

    // The "id" of the account's provider type (null when absent).
    base::Value providerType() const { return values().get("providerType"); }
    bool hasFailed() const { return values().get("failed").boolValue(); }

    // "total", "week" and "today" read the counts at 0, 1 and 2; anything else, or a missing count, is
    // nothing.
    std::optional<base::Value> customerStatisticsForKey(std::string_view key) const;

    const std::optional<base::Array>& statistics() const { return statistics_; }
    void setStatistics(std::optional<base::Array> statistics) { statistics_ = std::move(statistics); }

private:
    std::optional<base::Array> statistics_;
};

using UserProviderPtr = std::shared_ptr<UserProvider>;

}  // namespace murvel
