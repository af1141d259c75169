// The one place that knows whether the backend can be reached and how it is doing, as five observable flags
// (each observable under its own name): "canReachVello" (the backend host is reachable),
// "canProviderReachVello" (uploads may go now: reachable, and over a cellular path only when the preference
// "mobiledata" is on), "networkWillPreventProvider" (uploads may not go while an active provider needs the
// network), "doesBackendRespond" (NO after "ConnectivityBackendUnresponsive", YES after a session answer) and
// "backendDidCancelRequest" (YES for 60 s after "ConnectivityBackendCancelled"). All start as NO.
//
// It follows the preferences (a new list rebuilds the monitor, so a changed "mobiledata" applies), the
// provider switches in user defaults ("Activate...Provider") and the endpoint list ("auxillaryHosts").
//
// Reachability reports arrive on the main queue; the notifications are handled on the posting thread, so
// observers of the flags move to the main queue themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/KeyValueObservable.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "net/Reachability.h"
#include "net/URL.h"

namespace murvel {

class PreferencesManager;

class ConnectivityManager : public base::KeyValueObservable,
                            public std::enable_shared_from_this<ConnectivityManager> {
public:
    static constexpr const char* UpdatedProvidersNotification = "UpdatedProvidersNotification";
    // The user-defaults switches of the on-device providers, and the endpoint list, that the manager follows.
    static constexpr const char* ProviderSwitchKeys[] = {"ActivateContactsProvider", "ActivatePhotosProvider",
                                                         "ActivateCalendarProvider",
                                                         "ActivateLocationProvider"};
    static constexpr const char* AuxillaryHostsKey = "auxillaryHosts";

    // What the manager asks of the rest of the application.
    struct Environment {
        // Whether an active on-device provider needs the network (the provider manager); NO when unset.
        std::function<bool()> anyEnabledProviderNeedEnabledNetwork;
        // One provider-log entry: action, URL, comment; the provider log when unset.
        std::function<void(const std::string& action, const std::optional<net::URL>& url,
                           const std::string& comment)>
            logAction;
    };
    static void setEnvironment(Environment environment);

    static ConnectivityManager& manager();
    // A separate manager following `preferences` (tests).
    static std::shared_ptr<ConnectivityManager> make(std::shared_ptr<PreferencesManager> preferences);
    ~ConnectivityManager();

    // (Re)creates the monitor of the current backend host.
    void setup();
    void setReachabilityForTarget(const net::Reachability* target, std::uint32_t flags);
    void changeNetworkWillPreventProvider();

    bool canReachVello() const { return canReachVello_.load(); }
    bool canProviderReachVello() const { return canProviderReachVello_.load(); }
    bool networkWillPreventProvider() const { return networkWillPreventProvider_.load(); }
    bool doesBackendRespond() const { return doesBackendRespond_.load(); }
    bool backendDidCancelRequest() const { return backendDidCancelRequest_.load(); }
    const std::shared_ptr<net::Reachability>& reachabilityTarget() const { return reachabilityTarget_; }

private:
    explicit ConnectivityManager(std::shared_ptr<PreferencesManager> preferences)
        : preferencesOwner_(std::move(preferences)) {}
    void start(PreferencesManager& preferences);
    PreferencesManager& preferences() const;
    void backendUnresponsive();
    void backendReplied();
    void backendCancelled();

    std::atomic<bool> canReachVello_{false};
    std::atomic<bool> canProviderReachVello_{false};
    std::atomic<bool> networkWillPreventProvider_{false};
    std::atomic<bool> doesBackendRespond_{false};
    std::atomic<bool> backendDidCancelRequest_{false};
    std::optional<net::URL> backendURL_;
    std::shared_ptr<net::Reachability> reachabilityTarget_;
    std::shared_ptr<PreferencesManager> preferencesOwner_;  // null: the shared preferences
    base::Subscription preferencesObservation_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
