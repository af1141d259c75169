/*
 * Runs the uploads of a provider: asks the backend what it needs, lets the subclass turn the
 * answer into items, posts the records one after the other and reports the counts.
 * collectUpdatesOnQueue starts a run unless the pause still holds; the question goes out in
 * determineUploadedDentsInQueue, its answer arrives in observeAvailabilityAnswer, and from there
 * collectUpdatesForList and sendUpdates lead to the subclass's sendUpdate, which can post through
 * sendDent. start must wait until a shared pointer owns the provider, since handlers hold weak
 * references to it. lock_ guards the request slots, the queue and the run's counters.
 */
#include "Providers/Provider.h"

#include <exception>

#include "Vello/AnswerDelivery.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloLogger.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "device/Device.h"
#include "services/ConnectivityManager.h"
#include "services/ProviderLogger.h"
#include "views/AppNotification.h"
#include "views/Application.h"

namespace murvel {

namespace {

std::mutex environmentLock;
Provider::Environment& installedEnvironment() {
    static Provider::Environment environment;
    return environment;
}

// The value of the first deet of a record (or of the first record of an array), as the log quotes it.
std::string logText(const base::Value& body) {
    // The quote identifies the record without putting its content in the log: for a photo the
    // first deet is its id. Text is quoted as it is, other values as JSON, and a record without
    // usable deets gives "?".
    const base::Dictionary* record = body.getDictionary();
    if (const base::Array* list = body.getArray(); list && !list->empty())
        record = (*list)[0].getDictionary();
    if (!record) return "?";
    auto deets = record->getArray("deets");
    if (!deets || deets->empty() || !(*deets)[0].getDictionary()) return "?";
    const base::Value& value = (*deets)[0].getDictionary()->get("value");
    if (const auto* text = value.getString()) return *text;
    return base::Json::write(value).value_or("?");
}

}  // namespace

void Provider::setEnvironment(Environment environment) {
    std::lock_guard guard(environmentLock);
    installedEnvironment() = std::move(environment);
}

// Each function is taken from the installed environment when set there, else from the fallback, so
// installing only canReachVello leaves the other three at their defaults. The result is one object
// per thread, rewritten by the next call on that thread; the reference must not go to another
// thread or be kept as a snapshot. The functions are copied under the lock and called by the
// caller without it.
const Provider::Environment& Provider::environment() {
    static Environment fallback = [] {
        Environment e;
        e.canReachVello = [] { return ConnectivityManager::manager().canReachVello(); };
        e.canProviderReachVello = [] { return ConnectivityManager::manager().canProviderReachVello(); };
        e.isApplicationActive = [] {
            return views::Application::shared().applicationState() == views::ApplicationState::Active;
        };
        e.identifierForVendor = [] { return device::Device::identifierForVendor(); };
        return e;
    }();
    std::lock_guard guard(environmentLock);
    thread_local Environment merged;
    const auto& installed = installedEnvironment();
    merged.canReachVello = installed.canReachVello ? installed.canReachVello : fallback.canReachVello;
    merged.canProviderReachVello =
        installed.canProviderReachVello ? installed.canProviderReachVello : fallback.canProviderReachVello;
    merged.isApplicationActive =
        installed.isApplicationActive ? installed.isApplicationActive : fallback.isApplicationActive;
    merged.identifierForVendor =
        installed.identifierForVendor ? installed.identifierForVendor : fallback.identifierForVendor;
    return merged;
}

Provider::Provider() : uploadSession_(net::HttpSession::make("Provider uploads")) {
    // Creation: the interval, then the first run 30 s from now.
    runInterval_.store(ActiveRunInterval);
    setHiatusDate(timeOfFirstRun());
}

Provider::~Provider() {
    observers_.clear();
    availableDentsRetriever_.observation.cancel();
}

void Provider::start() {
    adjustRunInterval();
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    for (const char* name :
         {views::AppNotification::DidBecomeActive, views::AppNotification::DidEnterBackground,
          views::AppNotification::WillResignActive}) {
        observers_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->adjustRunInterval();
        }));
    }
    observers_.push_back(center.addObserver("ResetProviders", nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->resetProvider();
    }));
}

// All three application events lead here, and the state is read on the main queue instead of being
// inferred from the event. Only the interval changes; a pause already set keeps its date.
void Provider::adjustRunInterval() {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        bool active = environment().isApplicationActive();
        self->runInterval_.store(active ? ActiveRunInterval : InactiveRunInterval);
    });
}

void Provider::registerLocations(const std::vector<device::LocationFix>&) {}

// Without a count the caller sends no mobile-upload report, so a provider that wants one has to
// override this.
void Provider::determineNumberOfRemainingItems(std::function<void(std::optional<std::int64_t>)> block) {
    if (block) block(std::nullopt);
}

void Provider::resetProvider() {
    resetHiatusDate();
    base::UserDefaults::standard().removeObjectForKey(switchKey());
}

std::optional<std::string> Provider::originator() const {
    return Session::current().userUuid();
}

std::optional<net::URL> Provider::backendURL() const {
    return BackendURL::currentURL();
}

void Provider::log(const std::string& action, const std::string& comment,
                   const std::optional<net::URL>& url) const {
    ProviderLogger::logAction(action, className(), url, comment);
}

std::shared_ptr<base::DispatchQueue> Provider::providerQueue() const {
    std::lock_guard guard(lock_);
    return providerQueue_;
}

std::int64_t Provider::successCount() const {
    std::lock_guard guard(lock_);
    return successCount_;
}

std::int64_t Provider::errorCount() const {
    std::lock_guard guard(lock_);
    return errorCount_;
}

std::size_t Provider::pendingReportCount() const {
    std::lock_guard guard(lock_);
    return providerparameterRetrivers_.slots.size() + noMobileUploadRetrivers_.slots.size();
}

// The flag falls before the count rises, so a reader that sees the new count knows that this run's
// flag was already cleared.
void Provider::endRun() {
    running_.store(false);
    finishedRuns_.fetch_add(1);
}

// The exchange takes the flag, so of several calls after one wait only the first ends the pause
// and answers true.
bool Provider::pathReturned() {
    if (!waitsForPath_.exchange(false)) return false;
    log("pathReturned", "Uploads can go again: the next run may start now");
    resetHiatusDate();
    return true;
}

// --- The run ---

bool Provider::collectUpdatesOnQueue(const std::shared_ptr<base::DispatchQueue>& queue) {
    // A pause that still holds refuses the run. The next date is set before any work, so a second
    // call within the interval is refused even while the answer is pending; true means started,
    // not uploaded.
    if (hiatusDate().timeIntervalSinceNow() > 0) return false;
    setHiatusDate(timeOfNextRun());
    running_.store(true);
    {
        std::lock_guard guard(lock_);
        providerQueue_ = queue;
    }
    determineUploadedDentsInQueue(queue);
    return true;
}

// Null drops whatever request is current; a given request is dropped only while it still is, so a
// late caller cannot remove its successor. The subscription is cancelled after the lock is
// released, because the answer handler takes lock_ too.
void Provider::dropAvailabilityRequest(const std::shared_ptr<JSONVelloRetriever>& request) {
    base::Subscription dropped;
    {
        std::lock_guard guard(lock_);
        if (request && availableDentsRetriever_.request != request) return;
        availableDentsRetriever_.request.reset();
        dropped = std::move(availableDentsRetriever_.observation);
    }
    dropped.cancel();
}

// Session, path and body are checked before the question, and each failing check ends the run
// here. Otherwise the run stays open after this returns and is ended through the answer or the
// time-out.
void Provider::determineUploadedDentsInQueue(const std::shared_ptr<base::DispatchQueue>& queue) {
    {
        // Declared before the guard, so it is destroyed after the lock is released; the other
        // order would run the subscription's destructor with lock_ held.
        base::Subscription previous;
        std::lock_guard guard(lock_);
        previous = std::move(availableDentsRetriever_.observation);
    }
    if (!Session::current().sessionId()) {
        log("determineUploadedDents", "No session id");
        dropAvailabilityRequest(nullptr);
        endRun();
        base::NotificationCenter::defaultCenter().post("InvalidSession", shared_from_this());
        return;
    }
    if (!canUpload()) {
        const auto& env = environment();
        // Reachable for the app but not for the provider means a cellular path. Only then are the
        // waiting records counted and reported, unless the warning is switched off; with no
        // connection at all the question would have no way out.
        if (env.canReachVello() && !env.canProviderReachVello() &&
            !base::UserDefaults::standard().boolForKey("UploadSuspendedWarningSupressed")) {
            auto weak = base::weakSelf(this);
            determineNumberOfRemainingItems([weak](std::optional<std::int64_t> count) {
                if (auto self = weak.lock(); self && count) self->reportNoMobileuploadWithCount(*count);
            });
        }
        waitForPath();
        endRun();
        return;
    }
    auto body = availabilityBody();
    if (!body) {
        if (queuesOwnLoop_)
            running_.store(false);
        else
            endRun();
        return;
    }
    auto request = JSONVelloRetriever::withCommand("dentsavailable");
    request->setPostBody(*body);
    {
        std::lock_guard guard(lock_);
        availableDentsRetriever_.request = request;
    }
    // The request is in the slot before it is observed, and observed before it is fetched: the
    // handler ignores an answer whose request is not in the slot.
    observeAvailabilityAnswer(request);
    // A 409 (another device runs the provider) ends the run like any failure, but is no fault to report.
    request->setErrorHandler([](const RequestFailure& failure) {
        return failure.status == 409 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    auto weak = base::weakSelf(this);
    std::weak_ptr<JSONVelloRetriever> weakRequest = request;
    // A question that never gets an answer ends the run; the next one comes one interval later.
    queue->asyncAfter(QuestionTimeout, [weak, weakRequest] {
        auto self = weak.lock();
        auto pending = weakRequest.lock();
        if (!self || !pending) return;
        {
            std::lock_guard guard(self->lock_);
            if (self->availableDentsRetriever_.request != pending) return;
        }
        self->log("determineUploadedDents", "No answer to the availability question");
        // Dropped first, so an answer that comes late finds the slot empty and cannot start an
        // upload in a finished run. The pause is then set anew, as part of the interval has passed
        // with waiting.
        self->dropAvailabilityRequest(pending);
        self->setHiatusDate(self->timeOfNextRun());
        self->endRun();
    });
    request->fetch();
}

// Type 0 or 1 leads on to the upload, another type or an answer that is no dictionary ends the
// run, and status 0 leaves the ending to the time-out. A missing "ids" counts as an empty list,
// which with type 0 matches every picture of PhotosProvider and with type 1 none.
void Provider::observeAvailabilityAnswer(const std::shared_ptr<JSONVelloRetriever>& request) {
    auto weak = base::weakSelf(this);
    std::weak_ptr<JSONVelloRetriever> weakRequest = request;
    auto subscription = deliverOnAnswerQueue(
        request, weak, [weak, weakRequest](Provider& provider, const std::shared_ptr<JSONVelloRetriever>& r) {
            auto* self = &provider;
            {
                std::lock_guard guard(self->lock_);
                if (self->availableDentsRetriever_.request != r) return;  // dropped meanwhile (time-out, 409)
            }
            auto answer = r->response();
            // No answer in time: the question's own time-out ends the run and sets the pause.
            if (auto failure = r->failure(); failure && failure->status == 0) return;
            self->log("dentsavailable",
                      base::format("response: %@", answer ? base::Json::describe(*answer) : "(null)"));
            const base::Dictionary* object = answer ? answer->getDictionary() : nullptr;
            if (object) {
                const base::Value& type = object->get("type");
                auto ids = object->getArray("ids").value_or(base::Array());
                bool isZero = type.isNumber() && type.doubleValue() == 0;
                bool isOne = type.isNumber() && type.doubleValue() == 1;
                // Handed back to the provider queue: the request is dropped when it is still the current one.
                auto queue = self->providerQueue();
                auto finish = [weak, weakRequest] {
                    if (auto s = weak.lock()) s->dropAvailabilityRequest(weakRequest.lock());
                };
                if (isZero || isOne) {
                    // Queued before the upload, since collectUpdatesForList returns only when the
                    // loop is through. Left until then, the question would stay current and its
                    // time-out could end a run that is still uploading.
                    if (queue) queue->async(finish);
                    self->collectUpdatesForList(ids, isZero ? 0 : 1);
                } else {
                    self->endRun();
                    if (queue) queue->async(finish);
                }
            } else {
                self->dropAvailabilityRequest(r);
                self->endRun();
            }
        });
    std::lock_guard guard(lock_);
    availableDentsRetriever_.observation = std::move(subscription);
}

// Nothing and an empty list differ: nothing ends the run without counters, while an empty list
// goes through sendUpdates, which reports zero successes and errors and returns true.
void Provider::collectUpdatesForList(const base::Array& ids, int listType) {
    auto items = updatesForList(ids, listType, providerQueue());
    if (!items) {
        endRun();
        log("collectUpdatesForList", "Nothing to send");
        return;
    }
    sendUpdates(*items);
}

// True means that the loop reached its end, not that each record was accepted. With three items of
// which the second throws or gives no date, the third is still tried and the answer is true; a
// lost session or a closed path makes it false.
bool Provider::sendUpdates(const std::vector<Item>& items) {
    running_.store(true);
    {
        std::lock_guard guard(lock_);
        successCount_ = 0;
        errorCount_ = 0;
    }
    log("sendUpdates", base::format("%lu dents to send", static_cast<unsigned long>(items.size())));
    bool stopped = false, pathClosed = false;
    for (const auto& item : items) {
        // The path can close while the run goes on (the backend unreachable for a moment): the records left
        // wait for it, instead of failing one after the other.
        if (!canUpload()) {
            log("sendUpdates", "Uploads cannot go now: the rest waits until they can");
            waitForPath();
            pathClosed = true;
            break;
        }
        try {
            auto date = sendUpdate(item);
            // distantPast is the agreed sign for a session that could not be renewed; the records
            // left would run into the same wait.
            if (date && *date == base::Date::distantPast()) {
                stopped = true;
                break;
            }
        } catch (const std::exception& e) {
            log("sendUpdates", base::format("Provider failed with %@", e.what()));
        }
    }
    // A closed path still reports its counters, as part of the run may have gone through. A lost
    // session reports none and sets the pause anew instead.
    if (!stopped)
        sendProviderCounters();
    else
        setHiatusDate(timeOfNextRun());
    endRun();
    return !stopped && !pathClosed;
}

// --- One record ---

net::Result Provider::postDent(const net::URL& url, const base::Data& body, double& sentAt) {
    net::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = net::HttpHeaders{{"Content-Type", "application/json"}, {"X-Wirp-Version", "3"}};
    request.body = body;
    request.timeout = UploadTimeout;
    request.limitBySpeed();  // a record with its content may be large: bounded by its pace, not a total
    sentAt = base::Date::now().timeIntervalSince1970();
    return uploadSession_->sendSynchronously(std::move(request), UploadTimeout);
}

// Posts one record and blocks until its fate is known. Uploaded raises the success count;
// NotUploaded raises the error count, except when the session or the base URL is missing; TooLarge
// and SessionLost change neither. sentBytes is written only on success, so the caller sets it to 0
// beforehand.
int Provider::sendDent(const base::Value& body, std::int64_t* sentBytes, std::int64_t maxSize) {
    auto& login = Session::current();
    auto session = login.sessionId();
    auto base = backendURL();
    if (!session || !base) {
        log("sendDent", "Missing session id",
            base ? std::optional<net::URL>(base->appendingPathComponent("dent")) : std::nullopt);
        return NotUploaded;
    }
    if (login.loginState() != Session::AccountAttached) {
        // No account to file the record under: a failure of the run, not a clean one.
        countFailedDent();
        return NotUploaded;
    }
    auto dentURL = [&](const std::string& sessionId) {
        return base->appendingPathComponent("dent").appendingPathComponent(
            stringByAddingPercentEscapesForNonASCIICharacters(sessionId));
    };
    net::URL url = dentURL(*session);
    base::Data data = httpJSONBody(body);
    // A negative limit means none. With a limit of 1,000, a body of 1,000 bytes goes and one of
    // 1,001 is refused before anything is logged or sent.
    if (maxSize >= 0 && static_cast<std::int64_t>(data.size()) > maxSize) return TooLarge;
    std::string text = logText(body);
    auto size = static_cast<unsigned long>(data.size());
    auto chargeBytes = [&] {
        if (sentBytes)
            *sentBytes = environment().canProviderReachVello() ? 0 : static_cast<std::int64_t>(data.size());
    };
    log("sendDent", base::format("Will send %lu bytes: %@", size, text), url);
    double sentAt = 0;
    net::Result result = postDent(url, data, sentAt);
    if (result.status() == 200) {
        log("sendDent", base::format("Successful: %@", text), url);
        chargeBytes();
        countSuccessfulDent();
        return Uploaded;
    }
    // A 404 is read as an expired session and not as a failed record: the record gets one more
    // post under a new session.
    if (result.status() == 404) {
        log("sendDent", base::format("Session %@ has expired", VelloLogger::maskedId(*session)), url);
        net::Request logged;
        logged.method = "POST";
        logged.url = url;
        VelloLogger::logResponse(result.response, result.response ? result.response->body : base::Data(),
                                 logged, base::Data::fromString(base::format("(%lu bytes)", size)), sentAt,
                                 result.error);
        // Wait for the new session that "InvalidSession" asks for.
        struct Waiter {
            std::mutex lock;
            std::condition_variable changed;
            bool woken = false;
        };
        // Shared with the observer, so a notification delivered after the wait has timed out still
        // finds the lock and the flag alive.
        auto waiter = std::make_shared<Waiter>();
        // Observing starts before InvalidSession is posted: a renewal that finishes within the
        // post sets woken, and the wait below then returns at once. Posted first, that renewal
        // would be missed and the wait would run to its time-out.
        auto token = base::NotificationCenter::defaultCenter().addObserver(
            "UpdatedSession", nullptr, [waiter](const base::Notification&) {
                std::lock_guard guard(waiter->lock);
                waiter->woken = true;
                waiter->changed.notify_all();
            });
        base::NotificationCenter::defaultCenter().post("InvalidSession", shared_from_this());
        bool woken;
        {
            std::unique_lock guard(waiter->lock);
            woken = waiter->changed.wait_for(guard, std::chrono::duration<double>(SessionRenewalTimeout),
                                             [&] { return waiter->woken; });
        }
        token.cancel();
        if (!woken) {
            log("sendDent", "Timed out while obtaining new session", url);
            return SessionLost;
        }
        auto renewed = login.sessionId();
        // The session is part of the URL, so only the URL changes; the body is posted again as it
        // was. Without a new id the old URL is used again.
        if (renewed) url = dentURL(*renewed);
        log("sendDent", base::format("Will send %lu bytes: %@", size, text), url);
        result = postDent(url, data, sentAt);
        if (result.status() == 200) {
            log("sendDent",
                base::format("Successful with new session: %@ %@", text,
                             VelloLogger::maskedId(renewed.value_or(""))),
                url);
            chargeBytes();
            countSuccessfulDent();
            return Uploaded;
        }
        // Only this one repeat is made: a second 404 gives the session up. Other failures fall
        // through to the common ending, where the record is counted as failed once.
        if (result.status() == 404) {
            log("sendDent",
                base::format("Session %@ expired again", VelloLogger::maskedId(renewed.value_or(*session))),
                url);
            VelloLogger::logResponse(result.response, result.response ? result.response->body : base::Data(),
                                     logged, base::Data::fromString(base::format("(%lu bytes)", size)),
                                     sentAt, result.error);
            return SessionLost;
        }
    }
    log("sendDent",
        base::format("Connection error %@", result.error ? result.error->description : std::string("(null)")),
        url);
    countFailedDent();
    return NotUploaded;
}

// --- Counters and reports ---

std::int64_t Provider::countSuccessfulDent() {
    // The stored mobile count falls by one with each upload and stops at 0, so the next report
    // measures growth from what still waits: 30 stored becomes 29.
    std::lock_guard guard(lock_);
    auto& defaults = base::UserDefaults::standard();
    auto waiting = defaults.integerForKey(noMobileUploadKey());
    if (waiting > 0) defaults.setInteger(noMobileUploadKey(), waiting - 1);
    totalSent_.fetch_add(1);
    return ++successCount_;
}

std::int64_t Provider::countFailedDent() {
    std::lock_guard guard(lock_);
    return ++errorCount_;
}

void Provider::sendReport(const std::shared_ptr<StringVelloRetriever>& request, bool mobile) {
    auto weak = base::weakSelf(this);
    auto observation = deliverOnAnswerQueue(
        request, weak, [mobile](Provider& provider, const std::shared_ptr<StringVelloRetriever>& r) {
            auto* self = &provider;
            // Declared outside the lock's block, so the request and its subscription end after
            // lock_ is released.
            RequestSlot<StringVelloRetriever> finished;
            {
                std::lock_guard guard(self->lock_);
                auto& list = mobile ? self->noMobileUploadRetrivers_ : self->providerparameterRetrivers_;
                finished = list.take(r);
                // The reported count becomes the base for the next report only now, not when the
                // request is sent.
                if (mobile && r->userInfo())
                    base::UserDefaults::standard().setInteger(self->noMobileUploadKey(),
                                                              r->userInfo()->get("count").intValue());
            }
            finished.reset();
        });
    {
        std::lock_guard guard(lock_);
        (mobile ? noMobileUploadRetrivers_ : providerparameterRetrivers_)
            .add(request, std::move(observation));
    }
    request->fetch();
}

// The counts are copied under the lock in one go, so successes and errors belong to the same
// moment; the request is sent after the lock is released, because sendReport takes it.
void Provider::sendProviderCounters() {
    base::Dictionary counters;
    {
        std::lock_guard guard(lock_);
        counters = base::Dictionary{{"successCount", base::Value(successCount_)},
                                    {"errorCount", base::Value(errorCount_)},
                                    {"candidateCount", base::Value(candidateCount_.load())}};
    }
    auto request = StringVelloRetriever::withCommand(
        "providerparameters", {stringByAddingPercentEscapesForNonASCIICharacters(providerTypeUuid()),
                               stringByAddingPercentEscapesForNonASCIICharacters(originator().value_or(""))});
    request->setPostBody(base::Data::fromString(base::Json::write(base::Value(counters)).value_or("{}")));
    sendReport(request, false);
}

void Provider::reportMissingPermissions() {
    base::Dictionary event{{"originator_token", environment().identifierForVendor().value_or("")},
                           {"provider_type", providerTypeIdentifier()}};
    auto request = StringVelloRetriever::withCommand(
        "reportevent", {"providerfailure", stringByAddingPercentEscapesForNonASCIICharacters(
                                               base::Json::write(base::Value(event)).value_or("{}"))});
    sendReport(request, false);
}

// Reports only when the backlog has grown by a full step over the stored count: with 40 stored, 40
// plus MobileUploadReportStep is reported and one less is not. Uploads lower the stored count, so
// a backlog that grows again is reported again.
void Provider::reportNoMobileuploadWithCount(std::int64_t count) {
    auto stored = base::UserDefaults::standard().integerForKey(noMobileUploadKey());
    if (count < stored + MobileUploadReportStep) return;
    base::Dictionary event{{"originator_token", environment().identifierForVendor().value_or("")},
                           {"provider_type", providerTypeIdentifier()},
                           {"count", base::Value(count)}};
    auto request = StringVelloRetriever::withCommand(
        "reportevent", {"mobileuploadfailure", stringByAddingPercentEscapesForNonASCIICharacters(
                                                   base::Json::write(base::Value(event)).value_or("{}"))});
    request->setUserInfo(base::Dictionary{{"count", base::Value(count)}, {"provider", className()}});
    sendReport(request, true);
}

// --- Shared record forms ---

std::optional<base::Data> Provider::availabilityQuestion(const std::string& contentType,
                                                         const base::Array& ids) const {
    base::Dictionary question{{"originator", originator().value_or("")},
                              {"provider", providerTypeUuid()},
                              {"contentType", stringByAddingPercentEscapesForNonASCIICharacters(contentType)},
                              {"ids", ids}};
    std::string error;
    auto text = base::Json::write(base::Value(question), &error);
    if (!text) {
        ErrorReporter::reportErrorInFunction(
            __func__, __FILE__, __LINE__, nullptr,
            base::Array{
                base::Dictionary{{"data", base::Data::fromString(base::Json::describe(base::Value(ids)))},
                                 {"mimeType", "text/plain"},
                                 {"filename", "ids.description"}}},
            base::format("Error creating body with error: %@", error));
        return std::nullopt;
    }
    return base::Data::fromString(*text);
}

base::Dictionary Provider::deet(const std::string& key, base::Value value) {
    return base::Dictionary{{"deetType", "1"}, {"key", key}, {"value", std::move(value)}};
}

// content must already be in its final text form, as PhotosProvider does with Base64. id is left
// out of the record when not given; PhotosProvider sends it as a deet instead.
base::Dictionary Provider::record(const std::string& content, const std::string& contentType,
                                  const base::Array& deets, const std::optional<std::string>& id) const {
    base::Dictionary r{{"content", content},
                       {"contentType", contentType},
                       {"originator", originator().value_or("")},
                       {"provider", providerTypeUuid()},
                       {"deets", deets}};
    if (id) r.set("id", *id);
    return r;
}

}  // namespace murvel
