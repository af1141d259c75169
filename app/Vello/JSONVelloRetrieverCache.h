// Lets several screens ask for the same JSON command without sending it twice at a time: asks with the same
// command and parameters share one request; askers while it is in flight wait as listeners; an answer is
// handed out again, without a request, for 60 s after it was last used (each reuse restarts the 60 s).
// A failed answer is handed to the waiting listeners but not kept: the next ask sends again.
//
// Main thread only: asks, clearCache and the result blocks all run there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/JSONVelloRetriever.h"
#include "base/Subscription.h"

namespace murvel {

struct JSONVelloRetrieverCacheListener {
    std::weak_ptr<const void> owner;
    std::function<void(const JSONVelloRetriever::Ptr&)> resultBlock;
};

struct JSONVelloRetrieverCacheObject {
    JSONVelloRetriever::Ptr retriever;
    double queryTime = 0;
    std::optional<double> responseTime;  // nothing while the request is in flight
    std::optional<std::vector<JSONVelloRetrieverCacheListener>> listeners;
    base::Subscription observation;
};

class JSONVelloRetrieverCache {
public:
    using ResultBlock = std::function<void(const JSONVelloRetriever::Ptr&)>;
    static constexpr double Lifetime = 60;

    static JSONVelloRetrieverCache& getSingletonInstance();

    // The block gets the request (its response() holds the answer, nothing after a failure), at once when
    // an answer younger than 60 s is cached, else when the shared request answers.
    void doCommand(const std::string& command, const std::vector<std::string>& query,
                   std::weak_ptr<const void> owner, ResultBlock onResult);
    // Forgets the waiting listeners of that owner; their blocks are never called.
    void removeNotificationForOwner(const void* owner);
    // Stops listening to every request and drops every entry.
    void clearCache();

    static std::string cacheKey(const std::string& command, const std::vector<std::string>& query);
    const std::map<std::string, std::shared_ptr<JSONVelloRetrieverCacheObject>>& data() const {
        return data_;
    }

private:
    JSONVelloRetrieverCache() = default;
    void cleanCache(double now);
    void notifyForObject(const JSONVelloRetriever* retriever);

    std::map<std::string, std::shared_ptr<JSONVelloRetrieverCacheObject>> data_;
};

}  // namespace murvel
