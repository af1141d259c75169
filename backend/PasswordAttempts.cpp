/*
 * Limits password attempts and reset requests by counting them per account, per address and per
 * pair of both within a time window. An attempt is reserved before the password is checked and
 * counts as failed from then on; reporting success takes it back and makes the pair trusted for a
 * while. The tables share one mutex, which the entry points take and the helpers expect to be
 * held. Accounts appear in the tables only as digests.
 */
#include "PasswordAttempts.h"

#include "ContentCipher.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace backend {

std::string PasswordAttempts::digest(const std::string& account) {
    return account.empty() ? std::string() : ContentCipher::sha256(account);
}

// The digest comes first so that a password reset can find an account's pairs by prefix.
std::string PasswordAttempts::pairKey(const std::string& accountDigest, const std::string& address) {
    return accountDigest + address;  // the digest has a fixed length
}

// Called before a new key is inserted, to keep the table within MostKept. Expired entries go
// first; if that is not enough, the older half goes too, so 1000 live entries would shrink to 500.
template <typename Table, typename Expired>
void PasswordAttempts::makeRoom(Table& table, Expired expired) {
    if (table.size() < MostKept) return;
    std::erase_if(table, [&](const auto& entry) { return expired(entry.second); });
    if (table.size() < MostKept) return;
    auto since = [](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Count>)
            return value.since;
        else
            return value;
    };
    std::vector<std::pair<std::int64_t, const std::string*>> ages;
    ages.reserve(table.size());
    for (const auto& [key, value] : table) ages.emplace_back(since(value), &key);
    auto half = ages.begin() + static_cast<long>(ages.size() / 2);
    std::nth_element(ages.begin(), half, ages.end());
    // The keys are copied because the pointers lead into the very entries about to be erased.
    std::vector<std::string> oldest;
    for (auto it = ages.begin(); it != half; ++it) oldest.push_back(*it->second);
    for (const auto& key : oldest) table.erase(key);
}

bool PasswordAttempts::under(Counts& counts, const std::string& key, int limit, std::int64_t now,
                             std::int64_t window) {
    auto it = counts.find(key);
    if (it == counts.end()) return true;
    // A clock set back counts as the window having passed.
    if (now - it->second.since >= window || now < it->second.since) {
        counts.erase(it);
        return true;
    }
    // With a limit of 5, the fifth attempt finds 4 failures and passes, and the sixth is refused.
    return it->second.failures < limit;
}

void PasswordAttempts::add(Counts& counts, const std::string& key, std::int64_t now, std::int64_t window) {
    if (key.empty()) return;
    if (!counts.count(key)) makeRoom(counts, [&](const Count& c) { return now - c.since >= window; });
    auto& count = counts[key];
    // The window runs from its first attempt and later ones do not extend it: with a window of
    // 600, a count begun at 1000 starts over at 1600.
    if (count.failures == 0 || now - count.since >= window || now < count.since) count = Count{0, now};
    ++count.failures;
}

// The entry may be gone already, through expiry or makeRoom; then there is nothing to take back.
void PasswordAttempts::takeBack(Counts& counts, const std::string& key) {
    auto it = counts.find(key);
    if (it != counts.end() && --it->second.failures <= 0) counts.erase(it);
}

bool PasswordAttempts::trusted(const std::string& pair, std::int64_t now) {
    auto it = trusted_.find(pair);
    if (it == trusted_.end()) return false;
    if (now - it->second <= TrustLifetime && now >= it->second) return true;
    trusted_.erase(it);
    return false;
}

// All limits are tested before anything is counted, so a refused attempt uses up nothing. Test and
// count happen under one lock, so two simultaneous attempts cannot both take the last place.
bool PasswordAttempts::reserve(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string id = digest(account);
    const std::string pair = id.empty() ? std::string() : pairKey(id, address);
    std::lock_guard lock(mutex_);
    const bool known = !pair.empty() && trusted(pair, now);
    if (!pair.empty() && !under(pairs_, pair, PairLimit, now, Window)) return false;
    // A trusted pair answers only to its own limit, so failures from other addresses cannot shut
    // it out. Without an account, just the address limit applies.
    if (!known) {
        if (!id.empty() && !under(accounts_, id, AccountLimit, now, Window)) return false;
        if (!under(addresses_, address, AddressLimit, now, Window)) return false;
    }
    add(pairs_, pair, now, Window);
    if (!known) {
        add(accounts_, id, now, Window);
        add(addresses_, address, now, Window);
    }
    return true;
}

void PasswordAttempts::succeeded(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string id = digest(account);
    std::lock_guard lock(mutex_);
    if (id.empty()) return takeBack(addresses_, address);
    const std::string pair = pairKey(id, address);
    // Trust is tested before it is renewed below, because an attempt from a trusted pair was never
    // added to the two shared counts.
    if (!trusted(pair, now)) {
        takeBack(accounts_, id);
        takeBack(addresses_, address);
    }
    pairs_.erase(pair);
    if (!trusted_.count(pair))
        makeRoom(trusted_, [&](std::int64_t at) { return now - at > TrustLifetime || now < at; });
    trusted_[pair] = now;
}

void PasswordAttempts::passwordReset(const std::string& account) {
    const std::string id = digest(account);
    std::lock_guard lock(mutex_);
    accounts_.erase(id);
    // Matches the account's pairs whatever their address; the counts per address stay.
    auto ofAccount = [&](const auto& entry) { return entry.first.compare(0, id.size(), id) == 0; };
    std::erase_if(pairs_, ofAccount);
    std::erase_if(trusted_, ofAccount);
}

bool PasswordAttempts::resetRequest(const std::string& account, const std::string& address,
                                    std::int64_t now) {
    const std::string id = digest(account);
    std::lock_guard lock(mutex_);
    if (!under(resetAddresses_, address, ResetAddressLimit, now, Window)) return false;
    // A limit of 1 allows one request per account in each ResetInterval.
    if (!id.empty() && !under(resetAccounts_, id, 1, now, ResetInterval)) return false;
    add(resetAddresses_, address, now, Window);
    add(resetAccounts_, id, now, ResetInterval);
    return true;
}

// Expired entries are included until a lookup or makeRoom removes them.
std::size_t PasswordAttempts::entries() {
    std::lock_guard lock(mutex_);
    return pairs_.size() + accounts_.size() + addresses_.size() + trusted_.size() + resetAccounts_.size() +
           resetAddresses_.size();
}

}  // namespace backend
