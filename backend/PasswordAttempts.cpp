#include "PasswordAttempts.h"

namespace backend {

bool PasswordAttempts::under(std::map<std::string, Count>& counts, const std::string& key, int limit,
                             std::int64_t now) {
    auto it = counts.find(key);
    if (it == counts.end()) return true;
    if (now - it->second.since >= Window) {
        counts.erase(it);
        return true;
    }
    return it->second.failures < limit;
}

void PasswordAttempts::add(std::map<std::string, Count>& counts, const std::string& key, std::int64_t now) {
    if (key.empty()) return;
    auto& count = counts[key];
    if (count.failures == 0 || now - count.since >= Window) count = Count{0, now};
    ++count.failures;
}

bool PasswordAttempts::allowed(const std::string& account, const std::string& address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    const bool byAccount = under(accounts_, account, AccountLimit, now);
    const bool byAddress = under(addresses_, address, AddressLimit, now);
    return byAccount && byAddress;
}

void PasswordAttempts::failed(const std::string& account, const std::string& address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    add(accounts_, account, now);
    add(addresses_, address, now);
}

void PasswordAttempts::succeeded(const std::string& account) {
    std::lock_guard lock(mutex_);
    accounts_.erase(account);
}

}  // namespace backend
