/*
 * Collects analytics entries in memory and posts them in batches as JSON. The tracking calls first
 * add themselves to a process-wide record, whether or not a token is set, and then change the
 * state or queue an entry under lock_. The first entry queued schedules a flush on a serial queue,
 * which takes the whole batch and sends it. Delivery is attempted once, with no retry.
 */
#include "device/AnalyticsClient.h"

#include "base/Clock.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "net/HttpSession.h"
#include "net/URL.h"

namespace device {

namespace {

constexpr double kFlushDelay = 60;

// Separate from lock_; the methods call record() before they take lock_, so the two locks are not
// nested.
std::mutex& recordLock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<AnalyticsClient::Call>& recorded() {
    static std::vector<AnalyticsClient::Call> calls;
    return calls;
}

std::shared_ptr<base::DispatchQueue> analyticsQueue() {
    static auto queue = base::DispatchQueue::serial("device.AnalyticsClient");
    return queue;
}

}  // namespace

AnalyticsClient::AnalyticsClient() : distinctId_(base::Crypto::uuidV4()) {}

AnalyticsClient& AnalyticsClient::shared() {
    static AnalyticsClient* instance = new AnalyticsClient();  // lives as long as the process
    return *instance;
}

void AnalyticsClient::record(Call call) {
    std::lock_guard guard(recordLock());
    recorded().push_back(std::move(call));
}

std::vector<AnalyticsClient::Call> AnalyticsClient::recordedCalls() {
    std::lock_guard guard(recordLock());
    return recorded();
}

void AnalyticsClient::clearRecordedCalls() {
    std::lock_guard guard(recordLock());
    recorded().clear();
}

// A flush already scheduled is not cancelled; if it finds no token or an empty queue it simply
// returns. The recorded calls stay until clearRecordedCalls().
void AnalyticsClient::resetForTesting() {
    std::lock_guard guard(lock_);
    token_.clear();
    queue_ = base::Array();
    distinctId_ = base::Crypto::uuidV4();
    flushScheduled_ = false;
}

void AnalyticsClient::start(std::string token) {
    record({"start", "", base::Value()});  // the token itself is never recorded
    std::lock_guard guard(lock_);
    token_ = std::move(token);
}

bool AnalyticsClient::hasToken() const {
    std::lock_guard guard(lock_);
    return !token_.empty();
}

// The caller must hold lock_. Entries that arrive without a token are dropped, not kept for a
// later start().
void AnalyticsClient::enqueueLocked(base::Dictionary entry) {
    if (token_.empty()) return;
    queue_.push_back(std::move(entry));
    // One pending flush serves all entries: three quick track() calls schedule one flush, which
    // sends the three together.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // Capturing the bare pointer relies on the shared instance never being destroyed.
    analyticsQueue()->asyncAfter(kFlushDelay, [this] { flush(); });
}

void AnalyticsClient::track(const std::string& event, const base::Dictionary& properties) {
    record({"track", event, properties.copy()});
    std::lock_guard guard(lock_);
    // The identifier and time go into a second copy, so the recorded call shows only the
    // properties the caller passed.
    base::Dictionary sent = properties.copy();
    sent.set("distinct_id", distinctId_);
    sent.set("time", base::Clock::current().now());
    enqueueLocked(base::Dictionary{{"event", event}, {"properties", sent}});
}

// Entries already queued keep the earlier identifier, since it is written into each one when it is
// queued.
void AnalyticsClient::identify(const std::string& distinctId) {
    record({"identify", distinctId, base::Value()});
    std::lock_guard guard(lock_);
    distinctId_ = distinctId;
}

std::string AnalyticsClient::distinctId() const {
    std::lock_guard guard(lock_);
    return distinctId_;
}

// Starts a new random identity but keeps the token and the entries still waiting.
void AnalyticsClient::reset() {
    record({"reset", "", base::Value()});
    std::lock_guard guard(lock_);
    distinctId_ = base::Crypto::uuidV4();
}

// Uses the identifier passed in and leaves the client's own distinctId_ unchanged.
void AnalyticsClient::createAlias(const std::string& alias, const std::string& distinctId) {
    record({"createAlias", alias, distinctId});
    std::lock_guard guard(lock_);
    enqueueLocked(
        base::Dictionary{{"event", "$create_alias"},
                         {"properties", base::Dictionary{{"distinct_id", distinctId}, {"alias", alias}}}});
}

void AnalyticsClient::peopleSet(const std::string& key, const base::Value& value) {
    record({"set", key, value});
    std::lock_guard guard(lock_);
    enqueueLocked(base::Dictionary{{"$distinct_id", distinctId_}, {"$set", base::Dictionary{{key, value}}}});
}

void AnalyticsClient::peopleSetOnce(const std::string& key, const base::Value& value) {
    record({"setOnce", key, value});
    std::lock_guard guard(lock_);
    enqueueLocked(
        base::Dictionary{{"$distinct_id", distinctId_}, {"$set_once", base::Dictionary{{key, value}}}});
}

void AnalyticsClient::unregisterSuperProperty(const std::string& name) {
    record({"unregisterSuperProperty", name, {}});
}

std::size_t AnalyticsClient::queuedCount() const {
    std::lock_guard guard(lock_);
    return queue_.size();
}

void AnalyticsClient::flush() {
    base::Array batch;
    std::string token;
    {
        std::lock_guard guard(lock_);
        // Cleared even when there is nothing to send; otherwise enqueueLocked() would never
        // schedule another flush.
        flushScheduled_ = false;
        if (token_.empty() || queue_.empty()) return;
        // Takes the entries and leaves an empty queue in one locked step, so calls made during the
        // post build the next batch.
        batch = std::exchange(queue_, base::Array());
        token = token_;
    }
    auto url = net::URL::parse(base::Settings::shared().string("analyticsURL"));
    if (!url || url->scheme() != "https") return;  // no endpoint: the batch is dropped
    auto body = base::Json::write(base::Dictionary{{"token", token}, {"events", batch}});
    // As with a missing endpoint, a batch that cannot be written as JSON is lost, having already
    // left the queue.
    if (!body) return;
    static auto session = net::HttpSession::make("device.AnalyticsClient");
    // The result is ignored, so a failed post does not bring its entries back.
    session->post(*url, base::Data(*body), {{"Content-Type", "application/json"}}, [](net::Result) {});
}

}  // namespace device
