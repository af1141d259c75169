// The usage-analytics client: events with properties, the person's distinct id, aliases, user properties and
// super properties, in the manner of the phone's analytics client package.
//
// Events are queued and sent in batches (a POST of JSON to the setting "analyticsURL", https only) only when
// a project token was given to start() (the setting "analyticsToken" ships empty, so by default nothing ever
// leaves the process). A batch goes out 60 s after the first queued event or on flush().
//
// Every call is also recorded, token or not, so tests can read what the application asked for
// (recordedCalls()). All operations are thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace device {

class AnalyticsClient {
public:
    struct Call {
        // "start", "track", "identify", "reset", "createAlias", "set", "setOnce", "unregisterSuperProperty"
        std::string kind;
        std::string name;  // event name, distinct id, alias, property key or super property
        base::Value
            value;  // properties of an event; the value of a user property; the distinct id of an alias
    };

    static AnalyticsClient& shared();

    // Starts with the project token (empty: nothing is ever sent).
    void start(std::string token);
    bool hasToken() const;

    void track(const std::string& event, const base::Dictionary& properties);
    void identify(const std::string& distinctId);
    std::string distinctId() const;
    // A fresh random distinct id, no alias and no user properties pending.
    void reset();
    void createAlias(const std::string& alias, const std::string& distinctId);
    void peopleSet(const std::string& key, const base::Value& value);
    void peopleSetOnce(const std::string& key, const base::Value& value);
    void unregisterSuperProperty(const std::string& name);

    // Sends what is queued (nothing without a token or an https endpoint).
    void flush();
    std::size_t queuedCount() const;

    static std::vector<Call> recordedCalls();
    static void clearRecordedCalls();
    // Tests: forget the token, the queue and the identity.
    void resetForTesting();

private:
    AnalyticsClient();
    void record(Call call);
    void enqueueLocked(base::Dictionary entry);

    mutable std::mutex lock_;
    std::string token_;
    std::string distinctId_;
    base::Array queue_;
    bool flushScheduled_ = false;
};

}  // namespace device
