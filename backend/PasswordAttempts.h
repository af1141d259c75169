// Wrong passwords counted within a window of time, so that guessing is slow and a stranger cannot lock the
// owner out:
// - per account and client address together (a stranger's wrong passwords count against the stranger's
//   address only);
// - per account over every address it was not used from before (a ceiling against guesses spread over
//   many addresses);
// - per address over the accounts not used from it before (against one address trying many accounts).
// An address the account logged in from lately is trusted for it: only the first limit holds there, so the
// owner keeps logging in while strangers are refused. Each attempt is checked and counted in one step
// before the password is hashed, and taken back when the password was right. The counts are kept by a
// digest of the account name and expire with their window; the tables keep at most MostKept entries each.
// Password-reset requests are limited per account and per address in the same way.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace backend {

class PasswordAttempts {
public:
    static constexpr int PairLimit = 5;          // wrong passwords of one account from one address
    static constexpr int AccountLimit = 10;      // of one account from addresses not trusted for it
    static constexpr int AddressLimit = 10;      // from one address for accounts it is not trusted for
    static constexpr std::int64_t Window = 300;  // seconds
    static constexpr std::int64_t TrustLifetime = 30 * 86400;
    static constexpr int ResetAddressLimit = 5;        // reset requests from one address in a window
    static constexpr std::int64_t ResetInterval = 60;  // seconds between two reset requests of one account
    static constexpr std::size_t MostKept = 10000;     // entries of each table

    // Whether an attempt for `account` from `address` may be checked at `now`; when it may, it is counted as
    // a wrong one at once (succeeded() takes it back). An empty account counts only against the address.
    bool reserve(const std::string& account, const std::string& address, std::int64_t now);
    // The password was right: the reserved attempt is taken back, the counts of the account from this
    // address clear, and the address is trusted for the account. With an empty account only the attempt is
    // taken back.
    void succeeded(const std::string& account, const std::string& address, std::int64_t now);
    // The account's password was reset: its counts clear and no address is trusted for it any more.
    void passwordReset(const std::string& account);
    // Whether a reset of the account's password may be asked for now (and counts it when it may).
    bool resetRequest(const std::string& account, const std::string& address, std::int64_t now);

    std::size_t entries();  // of every table together (for tests)

private:
    struct Count {
        int failures = 0;
        std::int64_t since = 0;
    };
    using Counts = std::map<std::string, Count>;
    static std::string digest(const std::string& account);
    static std::string pairKey(const std::string& accountDigest, const std::string& address);
    static bool under(Counts& counts, const std::string& key, int limit, std::int64_t now,
                      std::int64_t window);
    static void add(Counts& counts, const std::string& key, std::int64_t now, std::int64_t window);
    static void takeBack(Counts& counts, const std::string& key);
    // Makes room for one more entry: drops the expired ones, then the oldest half when still full.
    template <typename Table, typename Expired>
    static void makeRoom(Table& table, Expired expired);
    bool trusted(const std::string& pair, std::int64_t now);

    std::mutex mutex_;
    Counts pairs_, accounts_, addresses_;
    std::map<std::string, std::int64_t> trusted_;  // pair -> last log-in
    Counts resetAccounts_, resetAddresses_;
};

}  // namespace backend
