// The runner of the on-device providers: it owns the four provider objects (contacts, photos, calendars,
// places), which collect the device's records and upload them, and decides when each may run. The one
// instance is made and kept by the application delegate. (The registry of where records come from, with the
// switches that say which on-device sources are on, is ProvidersManager.)
//
// Every location update gives each active, idle provider its chance to pass its run gate; start-up,
// "UpdatedSession", "UpdatedCredentials" and a change of location permission give the same chance without a
// location, and so does the return of the path to the backend to a provider whose run waited for it. It
// keeps a table of running providers on its status queue, from which it writes progress lines to the
// provider log, and answers whether an active provider needs the network that the mobile-data preference
// may forbid.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Providers/Provider.h"
#include "base/Date.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "device/CalendarStore.h"
#include "device/ContactStore.h"
#include "device/LocationManager.h"
#include "device/PhotoLibrary.h"

namespace murvel {

class ProviderRunningStatus {
public:
    explicit ProviderRunningStatus(std::string className);
    void tick();
    void finish();
    const std::string& providerName() const { return providerName_; }
    base::Date startTime() const { return startTime_; }
    base::Date lastLogTime() const { return lastLogTime_; }

private:
    std::string providerName_;
    base::Date startTime_;
    base::Date lastLogTime_;
};

class ProviderManager : public device::LocationManagerDelegate,
                        public std::enable_shared_from_this<ProviderManager> {
public:
    static constexpr double StillRunningInterval = 600;
    static constexpr double RatePeriod = 300;
    // How often a provider whose run waited for the path is looked at again while that run still ends.
    static constexpr double PathRecheckInterval = 1;

    struct Stores {
        std::shared_ptr<device::ContactStore> contacts;
        std::shared_ptr<device::PhotoLibrary> photos;
        std::shared_ptr<device::CalendarStore> calendars;
        std::shared_ptr<device::LocationManager> location;
        std::optional<std::filesystem::path>
            locationStorage;  // the recorded stays (default: app data folder)
    };
    // The stores the settings name ("contactsFolder", "photosFolder", "calendarsFolder", "locationTrack");
    // the track is replayed at `locationReplaySpeed` (0: the whole track as one update).
    static Stores storesFromSettings(double locationReplaySpeed = 60);
    static std::shared_ptr<ProviderManager> make(Stores stores);
    ~ProviderManager() override;

    const std::vector<std::shared_ptr<Provider>>& providers() const { return providers_; }
    const std::shared_ptr<base::DispatchQueue>& providerQueue() const { return providerQueue_; }
    const std::shared_ptr<base::DispatchQueue>& statusQueue() const { return statusQueue_; }
    const std::shared_ptr<device::LocationManager>& locationManager() const { return locationManager_; }
    const Stores& stores() const { return stores_; }
    // Makes the permission detector read the authorizations of these stores.
    void answerPermissionQuestions();

    bool checkIfProvierIsActive(const Provider& provider) const;
    void startProviders();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void didUpdateLocations(const std::vector<device::LocationFix>& fixes) override;
    void didChangeAuthorizationStatus(device::AuthorizationStatus status) override;
    void registerRunningProviderWithClassName(const std::string& name);
    void tickRunningProviderWithClassName(const std::string& name);
    void unregisterRunningProviderWithClassName(const std::string& name);
    void tick();
    void tickAction(const std::string& notificationName);
    bool anyEnabledProviderNeedEnabledNetwork() const;
    // Installs this manager as the connectivity manager's answer to whether the network keeps an active
    // provider from uploading.
    void answerConnectivityQuestions();

    // The class names in the running-status table (read on the status queue).
    std::vector<std::string> runningStatusNames() const;
    bool isInBackground() const { return isInBackground_.load(); }

    explicit ProviderManager(Stores stores);

private:
    void setUp();
    // Gives the sources switched on since the last call their chance (main queue).
    void switchesChanged();
    // Once uploads can go again, gives the providers whose runs waited for that their chance (main queue).
    void pathChanged();

    std::shared_ptr<base::DispatchQueue> providerQueue_;
    std::shared_ptr<base::DispatchQueue> statusQueue_;
    std::map<std::string, std::shared_ptr<ProviderRunningStatus>> runningStatus_;  // status queue only
    std::vector<std::shared_ptr<Provider>> providers_;
    std::shared_ptr<device::LocationManager> locationManager_;
    mutable std::mutex tickLock_;
    base::Date tickTimer_;
    std::int64_t tickCounter_ = 0;
    std::int64_t backgroundCounter_ = 0;
    std::atomic<bool> isInBackground_{true};
    std::vector<base::ObserverToken> observers_;
    base::Subscription pathObservation_;
    std::set<std::string> switchedOn_;  // class names of the providers whose switch is on (main queue)
    Stores stores_;
};

}  // namespace murvel
