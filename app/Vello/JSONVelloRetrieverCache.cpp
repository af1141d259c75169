/*
 * Shares JSON requests between askers. doCommand hands out a fresh answer, joins a request in
 * flight or sends a new one; the "response" observation then leads through the main queue to
 * notifyForObject, which calls the waiting listeners. An entry has listeners but no responseTime
 * while in flight, and the reverse once answered.
 */
#include "Vello/JSONVelloRetrieverCache.h"

#include <algorithm>

#include "base/Assert.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Text.h"

namespace murvel {

// The instance is never deleted, so the plain this captured by observations and queued blocks
// stays valid until the process ends.
JSONVelloRetrieverCache& JSONVelloRetrieverCache::getSingletonInstance() {
    static JSONVelloRetrieverCache* cache = new JSONVelloRetrieverCache();
    return *cache;
}

// "get" with {"a", "b"} gives "get=a/b". Parameters must come already escaped, since {"a/b"} would
// give the same key.
std::string JSONVelloRetrieverCache::cacheKey(const std::string& command,
                                              const std::vector<std::string>& query) {
    return command + "=" + base::join(query, "/");
}

void JSONVelloRetrieverCache::doCommand(const std::string& command, const std::vector<std::string>& query,
                                        std::weak_ptr<const void> owner, ResultBlock onResult) {
    MURVEL_ASSERT(base::DispatchQueue::isMainThread(), "JSONVelloRetrieverCache is used on the main thread");
    const std::string key = cacheKey(command, query);
    const double now = base::Clock::current().now();
    JSONVelloRetrieverCacheListener listener{std::move(owner), std::move(onResult)};

    if (auto found = data_.find(key); found != data_.end()) {
        auto entry = found->second;
        if (!entry->responseTime) {
            entry->listeners->push_back(std::move(listener));
            return;
        }
        // An answer from second 100 that is reused at 150 lasts until 210; an ask at exactly 210
        // sends again.
        if (now - *entry->responseTime < Lifetime) {
            entry->responseTime = now;
            if (listener.resultBlock) listener.resultBlock(entry->retriever);
            return;
        }
        data_.erase(found);
    }
    cleanCache(now);

    auto entry = std::make_shared<JSONVelloRetrieverCacheObject>();
    entry->queryTime = now;
    entry->listeners.emplace();
    entry->listeners->push_back(std::move(listener));
    entry->retriever = JSONVelloRetriever::withCommand(command, query);
    // Serves only for comparison and is not dereferenced. Capturing the shared pointer would let
    // the request keep itself alive through its own observer.
    const JSONVelloRetriever* identity = entry->retriever.get();
    entry->observation = entry->retriever->observe("response", [this, identity] {
        base::DispatchQueue::main()->async([this, identity] { notifyForObject(identity); });
    });
    // The entry is stored and observed before fetch(), so an outcome published during that call is
    // not missed.
    data_[key] = entry;
    entry->retriever->fetch();
}

// Entries in flight have no responseTime and are kept, however old they are.
void JSONVelloRetrieverCache::cleanCache(double now) {
    std::erase_if(data_, [now](const auto& item) {
        return item.second->responseTime && now - *item.second->responseTime >= Lifetime;
    });
}

void JSONVelloRetrieverCache::notifyForObject(const JSONVelloRetriever* retriever) {
    auto found = std::find_if(data_.begin(), data_.end(), [retriever](const auto& item) {
        return item.second->retriever.get() == retriever;
    });
    if (found == data_.end()) return;  // cleared meanwhile
    auto entry = found->second;
    if (entry->responseTime) return;  // already answered
    entry->responseTime = base::Clock::current().now();
    // The list is moved out before any block runs, because a block may ask again or clear the
    // cache. The local entry keeps the request alive even after it is erased.
    auto listeners = std::move(*entry->listeners);
    entry->listeners.reset();
    entry->observation.cancel();
    // A failed answer is handed out but not kept for later askers.
    if (!entry->retriever->response()) data_.erase(found);
    for (auto& listener : listeners)
        if (listener.resultBlock) listener.resultBlock(entry->retriever);
}

// Call this while a shared pointer still holds the owner: once it has expired, lock() gives null
// and nothing matches. The request itself goes on, and its answer is still cached.
void JSONVelloRetrieverCache::removeNotificationForOwner(const void* owner) {
    for (auto& [key, entry] : data_) {
        if (!entry->listeners) continue;
        std::erase_if(*entry->listeners, [owner](const JSONVelloRetrieverCacheListener& listener) {
            auto locked = listener.owner.lock();
            return locked && locked.get() == owner;
        });
    }
}

void JSONVelloRetrieverCache::clearCache() {
    for (auto& [key, entry] : data_) entry->observation.cancel();
    data_.clear();
}

}  // namespace murvel
