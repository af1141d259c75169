// The base of the on-device providers: the run gate, the availability question ("dentsavailable"), the record
// loop, the synchronous upload of one record ("dent/<session id>") with the renewal of a lost session, the
// counters of a run and the reports the backend receives about runs and failures.
//
// A run: the gate (on the provider queue) opens at most once per run interval (180 s while the application
// is active, 1800 s otherwise; the first run 30 s after creation); the availability question then asks the
// backend which record ids it still needs; its answer (on the request's callback queue) selects the items,
// and the loop uploads them one at a time, each upload waiting for its answer, while uploads may go. A
// question that gets no answer within QuestionTimeout ends the run. A run that finds the path closed (at its
// start or between two records) waits for it to open (waitsForPath). Subclasses give the records, their ids
// and their bodies.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Date.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "device/LocationManager.h"
#include "net/HttpSession.h"
#include "net/URL.h"

namespace murvel {

class JSONVelloRetriever;
class StringVelloRetriever;

class Provider : public std::enable_shared_from_this<Provider> {
public:
    // Result codes of sendDent.
    enum DentResult : int { Uploaded = 0, SessionLost = 1, NotUploaded = 2, TooLarge = 3 };

    static constexpr double FirstRunDelay = 30;
    static constexpr double ActiveRunInterval = 180;
    static constexpr double InactiveRunInterval = 1800;
    static constexpr double UploadTimeout = 300;
    static constexpr double SessionRenewalTimeout = 1000;
    static constexpr double QuestionTimeout = 1800;
    static constexpr std::int64_t MobileUploadReportStep = 35;

    // What the providers ask of the rest of the application; each entry falls back to the application's own
    // service when unset (tests replace them).
    struct Environment {
        std::function<bool()> canReachVello;
        std::function<bool()> canProviderReachVello;
        std::function<bool()> isApplicationActive;  // read on the main queue
        std::function<std::optional<std::string>()> identifierForVendor;
    };
    static void setEnvironment(Environment environment);

    using Item = std::any;

    virtual ~Provider();

    // --- What each provider supplies ---
    virtual std::string className() const = 0;
    virtual bool isActive() const = 0;
    virtual std::optional<base::Data> availabilityBody() = 0;
    virtual std::optional<std::vector<Item>> updatesForList(
        const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>& queue) = 0;
    // The date steers the loop: distantPast stops the run.
    virtual std::optional<base::Date> sendUpdate(const Item& item) = 0;
    virtual bool canUpload() const = 0;
    virtual std::string providerTypeUuid() const = 0;
    virtual std::string providerTypeIdentifier() const = 0;
    // The user-defaults flag of the provider's switch.
    virtual std::string switchKey() const = 0;

    // --- Behaviour that providers may replace ---
    virtual void registerLocations(const std::vector<device::LocationFix>& fixes);
    virtual bool needEnabledNetwork() const { return false; }
    virtual bool allowsCellularAccess() const { return true; }
    virtual void determineNumberOfRemainingItems(std::function<void(std::optional<std::int64_t>)> block);
    virtual void resetProvider();
    virtual bool sendUpdates(const std::vector<Item>& items);

    // --- The base ---
    // Made by the factories of the subclasses once the object is owned: observes the application and
    // "ResetProviders".
    void start();
    bool collectUpdatesOnQueue(const std::shared_ptr<base::DispatchQueue>& queue);
    void determineUploadedDentsInQueue(const std::shared_ptr<base::DispatchQueue>& queue);
    void collectUpdatesForList(const base::Array& ids, int listType);
    int sendDent(const base::Value& body, std::int64_t* sentBytes, std::int64_t maxSize);

    std::optional<std::string> originator() const;
    std::optional<net::URL> backendURL() const;
    base::Date timeOfFirstRun() const { return base::Date::now() + FirstRunDelay; }
    base::Date timeOfNextRun() const { return base::Date::now() + runIntervalForApplicationState(); }
    void adjustRunInterval();
    std::int64_t countSuccessfulDent();
    std::int64_t countFailedDent();
    void sendProviderCounters();
    void reportMissingPermissions();
    void reportNoMobileuploadWithCount(std::int64_t count);
    // The availability question of every provider: {"originator", "provider", "contentType", "ids"}.
    std::optional<base::Data> availabilityQuestion(const std::string& contentType,
                                                   const base::Array& ids) const;
    // The record envelope with its deets (each {"deetType": "1", "key", "value"}).
    base::Dictionary record(const std::string& content, const std::string& contentType,
                            const base::Array& deets,
                            const std::optional<std::string>& id = std::nullopt) const;
    static base::Dictionary deet(const std::string& key, base::Value value);

    // A run that stopped because uploads could not go (the backend unreachable, or a cellular path they may
    // not use) waits for the path: once uploads can go again the provider may run at once, not an interval
    // later. pathReturned() opens the run gate of a waiting provider and answers whether it was waiting.
    bool waitsForPath() const { return waitsForPath_.load(); }
    bool pathReturned();

    bool isRunning() const { return running_.load(); }
    void setRunning(bool running) { running_.store(running); }
    base::Date hiatusDate() const { return base::Date(hiatusDate_.load()); }
    void setHiatusDate(base::Date date) { hiatusDate_.store(date.timeIntervalSince1970()); }
    void resetHiatusDate() { setHiatusDate(base::Date::now()); }
    double runIntervalForApplicationState() const { return runInterval_.load(); }
    std::int64_t successCount() const;
    std::int64_t errorCount() const;
    std::int64_t candidateCount() const { return candidateCount_.load(); }
    void setCandidateCount(std::int64_t count) { candidateCount_.store(count); }
    std::shared_ptr<base::DispatchQueue> providerQueue() const;
    std::size_t pendingReportCount() const;
    std::string noMobileUploadKey() const { return "No Mobile Upload-" + className(); }

    // Totals of the process: runs finished, records uploaded (diagnostics of the headless run).
    std::int64_t finishedRunCount() const { return finishedRuns_.load(); }
    std::int64_t totalSentCount() const { return totalSent_.load(); }

    // One provider-log entry under this provider's class name.
    void log(const std::string& action, const std::string& comment,
             const std::optional<net::URL>& url = std::nullopt) const;

protected:
    Provider();
    static const Environment& environment();
    // Ends the current run: running cleared, the run counted as finished.
    void endRun();
    // The records left of this run wait until uploads can go again.
    void waitForPath() { waitsForPath_.store(true); }

    mutable std::recursive_mutex lock_;  // the provider's own lock
    // Set by a provider whose availability step queues its own record loop: the step's end is then not the
    // end of the run.
    bool queuesOwnLoop_ = false;

private:
    void observeAvailabilityAnswer(const std::shared_ptr<JSONVelloRetriever>& request);
    void dropAvailabilityRequest(const std::shared_ptr<JSONVelloRetriever>& request);
    void sendReport(const std::shared_ptr<StringVelloRetriever>& request, bool mobile);
    net::Result postDent(const net::URL& url, const base::Data& body, double& sentAt);

    std::atomic<bool> running_{false};
    std::atomic<bool> waitsForPath_{false};
    std::atomic<double> hiatusDate_{0};
    std::atomic<double> runInterval_{ActiveRunInterval};
    std::atomic<std::int64_t> candidateCount_{0};
    std::int64_t successCount_ = 0;
    std::int64_t errorCount_ = 0;
    RequestSlot<JSONVelloRetriever> availableDentsRetriever_;
    std::shared_ptr<base::DispatchQueue> providerQueue_;
    RequestSlots<StringVelloRetriever> providerparameterRetrivers_;
    RequestSlots<StringVelloRetriever> noMobileUploadRetrivers_;
    std::vector<base::ObserverToken> observers_;
    std::shared_ptr<net::HttpSession> uploadSession_;
    std::atomic<std::int64_t> finishedRuns_{0};
    std::atomic<std::int64_t> totalSent_{0};
};

}  // namespace murvel
