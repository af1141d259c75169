// Wrong passwords counted per account and per client address within a window of time: once either has had
// its limit of failures in the window, further attempts are refused without looking at the password until
// the window has passed. A right password clears the account's count (not the address's).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace backend {

class PasswordAttempts {
public:
    static constexpr int AccountLimit = 5;       // wrong passwords of one account in a window
    static constexpr int AddressLimit = 20;      // wrong passwords from one address in a window
    static constexpr std::int64_t Window = 300;  // seconds

    // Whether an attempt for `account` from `address` may be checked at `now`. An empty account counts only
    // against the address.
    bool allowed(const std::string& account, const std::string& address, std::int64_t now);
    void failed(const std::string& account, const std::string& address, std::int64_t now);
    void succeeded(const std::string& account);

private:
    struct Count {
        int failures = 0;
        std::int64_t since = 0;
    };
    static bool under(std::map<std::string, Count>& counts, const std::string& key, int limit,
                      std::int64_t now);
    static void add(std::map<std::string, Count>& counts, const std::string& key, std::int64_t now);

    std::mutex mutex_;
    std::map<std::string, Count> accounts_;
    std::map<std::string, Count> addresses_;
};

}  // namespace backend
