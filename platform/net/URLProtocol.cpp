/*
 * Keeps a locked list of named factories and picks one for each load. The newest entry stands
 * first, and the search stops at the first entry that accepts the request.
 */
#include "net/URLProtocol.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace net {

namespace {

struct Entry {
    std::string name;
    URLProtocol::CanInit canInit;
    URLProtocol::Make make;
};

std::mutex registryLock;
std::vector<Entry>& protocolRegistry() {
    // Allocated once and never deleted, so the registry stays usable while other static objects
    // are destroyed at exit.
    static std::vector<Entry>* entries = new std::vector<Entry>();
    return *entries;
}

}  // namespace

void URLProtocol::registerClass(const std::string& name, CanInit canInit, Make make) {
    std::lock_guard guard(registryLock);
    auto& entries = protocolRegistry();
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; }),
        entries.end());
    // A name registered again loses its old place and moves to the front, ahead of entries made
    // since.
    entries.insert(entries.begin(), Entry{name, std::move(canInit), std::move(make)});
}

void URLProtocol::unregisterClass(const std::string& name) {
    std::lock_guard guard(registryLock);
    auto& entries = protocolRegistry();
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; }),
        entries.end());
}

bool URLProtocol::isRegistered(const std::string& name) {
    std::lock_guard guard(registryLock);
    const auto& entries = protocolRegistry();
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
}

std::shared_ptr<URLProtocol> URLProtocol::protocolForRequest(const LoadRequest& request,
                                                             std::shared_ptr<Client> client) {
    Make make;
    {
        std::lock_guard guard(registryLock);
        for (const auto& entry : protocolRegistry())
            if (entry.canInit && entry.canInit(request)) {
                // The factory is copied so that it can run after the lock is released and may use
                // the registry itself. canInit runs under the lock and must not, because
                // std::mutex is not recursive.
                make = entry.make;
                break;
            }
    }
    return make ? make(request, std::move(client)) : nullptr;
}

}  // namespace net
