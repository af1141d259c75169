/*
 * Turns reachability reports, backend notifications and settings changes into the manager's flags.
 * start() builds the first monitor through setup() and subscribes to the sources; later changes of
 * the preferences or the host list run setup() again. A monitor's report goes through
 * setReachabilityForTarget(), which derives the upload permission from the flags and then has
 * changeNetworkWillPreventProvider() recompute the dependent flag. The environment is
 * process-wide, shared by all managers and guarded by its own mutex.
 */
#include "services/ConnectivityManager.h"

#include <cstdio>
#include <mutex>

#include "Vello/NoopRetriever.h"
#include "Vello/Session.h"
#include "Vello/VelloRetriever.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "model/PreferencesManager.h"
#include "services/ProviderLogger.h"

namespace murvel {

namespace {

struct EnvironmentHolder {
    std::mutex lock;
    ConnectivityManager::Environment environment;
};

EnvironmentHolder& environment() {
    // Allocated once and not deleted, so late callbacks can still use the mutex while static
    // objects are being destroyed.
    static EnvironmentHolder* holder = new EnvironmentHolder();
    return *holder;
}

// Hands out a copy, so the environment's functions run without the lock held and may themselves
// call setEnvironment().
ConnectivityManager::Environment currentEnvironment() {
    std::lock_guard guard(environment().lock);
    return environment().environment;
}

}  // namespace

void ConnectivityManager::setEnvironment(Environment env) {
    std::lock_guard guard(environment().lock);
    environment().environment = std::move(env);
}

ConnectivityManager& ConnectivityManager::manager() {
    static std::shared_ptr<ConnectivityManager> shared = [] {
        // start() follows construction because its callbacks need weak references, which exist
        // only once a shared_ptr owns the manager. The null owner makes preferences() use the
        // shared preferences.
        auto made = std::shared_ptr<ConnectivityManager>(new ConnectivityManager(nullptr));
        made->start(PreferencesManager::manager());
        return made;
    }();
    return *shared;
}

std::shared_ptr<ConnectivityManager> ConnectivityManager::make(
    std::shared_ptr<PreferencesManager> preferences) {
    auto made = std::shared_ptr<ConnectivityManager>(new ConnectivityManager(preferences));
    // `preferences` is dereferenced here, so it must not be null.
    made->start(*preferences);
    return made;
}

ConnectivityManager::~ConnectivityManager() {
    observers_.clear();
    preferencesObservation_.cancel();
    if (reachabilityTarget_) reachabilityTarget_->unschedule();
}

PreferencesManager& ConnectivityManager::preferences() const {
    return preferencesOwner_ ? *preferencesOwner_ : PreferencesManager::manager();
}

void ConnectivityManager::start(PreferencesManager& preferences) {
    setup();
    auto weak = base::weakSelf(this);
    preferencesObservation_ = preferences.observe("preferences", [weak] {
        // Rebuilt on the main queue: the new monitor's first report applies a changed "mobiledata".
        base::DispatchQueue::main()->async([weak] {
            // The block holds the manager weakly: if the manager is gone by the time the main
            // queue gets here, nothing is rebuilt.
            if (auto self = weak.lock()) self->setup();
        });
    });
    auto& center = base::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (ConnectivityManager::*handler)()) {
        // The token must be kept in observers_, since the destructor ends the observations by
        // clearing that list.
        observers_.push_back(center.addObserver(name, nullptr, [weak, handler](const base::Notification&) {
            if (auto self = weak.lock()) ((*self).*handler)();
        }));
    };
    on(VelloRetriever::BackendUnresponsiveNotification, &ConnectivityManager::backendUnresponsive);
    on(Session::UpdatedSessionNotification, &ConnectivityManager::backendReplied);
    on(Session::UpdatedCredentialsNotification, &ConnectivityManager::backendReplied);
    on(VelloRetriever::BackendCancelledNotification, &ConnectivityManager::backendCancelled);

    auto& defaults = base::UserDefaults::standard();
    // A provider switch affects only whether the network is needed, so the flag is recomputed at
    // once and the monitor stays. A changed host list needs a new monitor, which is built on the
    // main queue.
    for (const char* key : ProviderSwitchKeys)
        observers_.push_back(defaults.observe(key, [weak] {
            if (auto self = weak.lock()) self->changeNetworkWillPreventProvider();
        }));
    observers_.push_back(defaults.observe(AuxillaryHostsKey, [weak] {
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->setup();
        });
    }));
}

void ConnectivityManager::setup() {
    // The old monitor is stopped first. If no new one can be made below, reachabilityTarget_ stays
    // null and the reachability flags keep their last values, as nothing here resets them.
    if (reachabilityTarget_) {
        reachabilityTarget_->unschedule();
        reachabilityTarget_.reset();
    }
    backendURL_ = NoopRetriever::make()->backendURL();
    if (!backendURL_) return;
    auto target = net::Reachability::withHostName(backendURL_->host());
    if (!target) return;
    auto weak = base::weakSelf(this);
    // A raw pointer used for comparison only. Capturing `target` itself would let the monitor own
    // itself through its callback and never be freed.
    const net::Reachability* identity = target.get();
    target->setCallback([weak, identity](std::uint32_t flags) {
        if (auto self = weak.lock()) self->setReachabilityForTarget(identity, flags);
    });
    // Stored before scheduling, because a report is dropped unless its monitor is the one in
    // reachabilityTarget_.
    reachabilityTarget_ = target;
    target->schedule();
}

void ConnectivityManager::setReachabilityForTarget(const net::Reachability* target, std::uint32_t flags) {
    if (target != reachabilityTarget_.get()) return;  // a report of a monitor replaced meanwhile
    char comment[32];
    std::snprintf(comment, sizeof comment, "flags: %X", flags);
    if (auto log = currentEnvironment().logAction)
        log("canReachVelloThroughNonCellular", backendURL_, comment);
    else
        ProviderLogger::logAction("canReachVelloThroughNonCellular", "ConnectivityManager", backendURL_,
                                  comment);
    const bool reachable = flags & net::Reachability::Reachable;
    // exchange() returns the previous value, so observers hear of a real change only, not of a
    // repeated report.
    if (canReachVello_.exchange(reachable) != reachable) didChange("canReachVello");
    // Over cellular with "mobiledata" off, canReachVello becomes true while canProviderReachVello
    // stays false. Over other paths the preference is not consulted.
    bool providerMayUpload = reachable;
    if (reachable && (flags & net::Reachability::IsWWAN))
        providerMayUpload = preferences().booleanForKey("mobiledata");
    if (canProviderReachVello_.exchange(providerMayUpload) != providerMayUpload)
        didChange("canProviderReachVello");
    // Runs on every accepted report, even when both flags kept their values, because the
    // providers' need for the network may have changed.
    changeNetworkWillPreventProvider();
}

void ConnectivityManager::changeNetworkWillPreventProvider() {
    bool value = false;
    // The providers are asked only while uploads are blocked; when uploads may go, nothing is
    // being prevented.
    if (!canProviderReachVello_) {
        auto query = currentEnvironment().anyEnabledProviderNeedEnabledNetwork;
        value = query && query();
    }
    // Without a change neither the observers nor the providers notification is triggered.
    if (networkWillPreventProvider_.exchange(value) == value) return;
    didChange("networkWillPreventProvider");
    base::NotificationCenter::defaultCenter().post(
        UpdatedProvidersNotification,
        base::NotificationSender(std::make_shared<std::string>("connectivity")));
}

void ConnectivityManager::backendUnresponsive() {
    // Unlike the reachability flags, this one is announced on every notification, even when the
    // value stays the same.
    doesBackendRespond_ = false;
    didChange("doesBackendRespond");
}

void ConnectivityManager::backendReplied() {
    doesBackendRespond_ = true;
    didChange("doesBackendRespond");
}

void ConnectivityManager::backendCancelled() {
    backendDidCancelRequest_ = true;
    didChange("backendDidCancelRequest");
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(60, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->backendDidCancelRequest_ = false;
        self->didChange("backendDidCancelRequest");
    });
}

}  // namespace murvel
