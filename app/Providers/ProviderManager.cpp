/*
 * Gives the on-device providers their chances to run and logs how long their runs last. Start-up,
 * a changed session or credentials, a source switched on, a changed location permission and a
 * reopened path lead to startProviders, which enters didUpdateLocations without fixes; real
 * location updates enter it directly. From there the work splits over two serial queues: the
 * provider queue records fixes and tries the run gate, while the status queue alone changes the
 * table of running providers. That table learns of a run's end from a later update that finds the
 * provider idle.
 */
#include "Providers/ProviderManager.h"

#include "Providers/CalendarProvider.h"
#include "Providers/ContactsProvider.h"
#include "Providers/LocationProvider.h"
#include "Providers/PermissionDetector.h"
#include "Providers/PhotosProvider.h"
#include "Providers/ProvidersManager.h"
#include "Vello/Session.h"
#include "Vello/VelloHooks.h"
#include "base/Format.h"
#include "base/SharedSelf.h"
#include "device/DesktopFolders.h"
#include "services/ConnectivityManager.h"
#include "services/ProviderLogger.h"
#include "views/AppNotification.h"
#include "views/Application.h"

namespace murvel {

namespace {

constexpr double kHundredMeters = 100;

}  // namespace

// --- ProviderRunningStatus ---

ProviderRunningStatus::ProviderRunningStatus(std::string className)
    : providerName_(std::move(className)), startTime_(base::Date::now()), lastLogTime_(startTime_) {}

// Moving lastLogTime_ forward limits the progress lines to one per StillRunningInterval, while the
// logged duration still counts from startTime_. With ticks every 100 s, the tick at 600 s is not
// yet past the limit, so the first line comes at about 700 s and the next at about 1400 s.
void ProviderRunningStatus::tick() {
    if (base::Date::now() - lastLogTime_ <= ProviderManager::StillRunningInterval) return;
    ProviderLogger::logAction(
        "Still running", providerName_, std::nullopt,
        base::format("Provider is still running after %.0f seconds.", base::Date::now() - startTime_));
    lastLogTime_ = base::Date::now();
}

// The duration reaches to the moment the manager notices the end, so it can be longer than the run
// itself when location updates are rare.
void ProviderRunningStatus::finish() {
    ProviderLogger::logAction(
        "Provider finished", providerName_, std::nullopt,
        base::format("Provider finished after %.0f seconds.", base::Date::now() - startTime_));
}

// --- ProviderManager ---

ProviderManager::Stores ProviderManager::storesFromSettings(double locationReplaySpeed) {
    using device::DesktopFolders;
    Stores stores;
    stores.contacts =
        std::make_shared<device::FolderContactStore>(DesktopFolders::storeFor("contactsFolder"));
    stores.photos = std::make_shared<device::FolderPhotoLibrary>(DesktopFolders::storeFor("photosFolder"));
    stores.calendars =
        std::make_shared<device::FolderCalendarStore>(DesktopFolders::storeFor("calendarsFolder"));
    stores.location =
        device::GpxLocationManager::make(DesktopFolders::storeFor("locationTrack"), locationReplaySpeed);
    // locationStorage stays unset here, which leaves the recorded stays in their default place.
    return stores;
}

// Creation takes two steps because setUp hands out weak pointers to the manager, and these exist
// only once a shared_ptr owns it. A manager built through the constructor alone has no providers
// and observes nothing.
std::shared_ptr<ProviderManager> ProviderManager::make(Stores stores) {
    auto manager = std::make_shared<ProviderManager>(std::move(stores));
    manager->setUp();
    return manager;
}

ProviderManager::ProviderManager(Stores stores)
    : providerQueue_(base::DispatchQueue::serial("com.murvel.providers")),
      statusQueue_(base::DispatchQueue::serial("com.murvel.providers.status")),
      stores_(std::move(stores)) {}

// The observations end before the members their callbacks use are destroyed. Blocks already queued
// hold weak pointers, find the manager gone and do nothing.
ProviderManager::~ProviderManager() {
    observers_.clear();
    pathObservation_.cancel();
}

void ProviderManager::setUp() {
    // The order of this list is also the order in which one update queues the providers' blocks on
    // the serial provider queue.
    providers_.push_back(ContactsProvider::make(stores_.contacts));
    providers_.push_back(PhotosProvider::make(stores_.photos));
    providers_.push_back(CalendarProvider::make(stores_.calendars));
    providers_.push_back(LocationProvider::make(stores_.locationStorage));
    locationManager_ = stores_.location;
    if (locationManager_) {
        locationManager_->setDelegate(base::weakSelf(this));
        locationManager_->desiredAccuracy = kHundredMeters;
    }
    auto weak = base::weakSelf(this);
    // Posted instead of called, so that a set-up running on the main queue is complete, tick timer
    // and background flag included, before the first chance is given.
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->startProviders();
    });
    auto& center = base::NotificationCenter::defaultCenter();
    for (const char* name : {"UpdatedCredentials", "UpdatedSession"})
        observers_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->startProviders();
        }));
    // A source switched on gets its chance at once, or when its first-run delay is over: with no location
    // updates (no track on this computer, or no permission for them) nothing else would give it one before
    // the next start-up or sign-in, and what the person just turned on would collect nothing meanwhile.
    for (const auto& provider : providers_)
        if (provider->isActive()) switchedOn_.insert(provider->className());
    observers_.push_back(center.addObserver(ProvidersManager::UpdatedProvidersNotification, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto self = weak.lock()) self->switchesChanged();
                                            }));
    // A run that found the backend unreachable (or only a cellular path it may not use) goes on as soon as
    // uploads can go again, not a whole run interval later.
    pathObservation_ = ConnectivityManager::manager().observe("canProviderReachVello", [weak] {
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->pathChanged();
        });
    });
    ProviderLogger::logAction("Starting up", "ProviderManager", std::nullopt, "");
    {
        std::lock_guard guard(tickLock_);
        tickTimer_ = base::Date::now();
        tickCounter_ = backgroundCounter_ = 0;
    }
    // Any state other than Active counts as background, which matches tickAction, where resigning
    // active already sets the flag.
    isInBackground_.store(views::Application::shared().applicationState() != views::ApplicationState::Active);
    for (const char* name :
         {views::AppNotification::DidBecomeActive, views::AppNotification::DidEnterBackground,
          views::AppNotification::WillResignActive, views::AppNotification::WillTerminate,
          "UIApplicationDidReceiveMemoryWarningNotification"})
        observers_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->tickAction(n.name);
        }));
}

// A provider's own switch is not enough: demo mode must be off and an account attached.
// switchesChanged looks at the switch alone, so a source switched on while signed out is noted
// there but still held back here.
bool ProviderManager::checkIfProvierIsActive(const Provider& provider) const {
    if (!provider.isActive()) return false;
    if (VelloHooks::installed().demoModeOn()) return false;
    return Session::current().loginState() == Session::AccountAttached;
}

void ProviderManager::startProviders() {
    bool any = false;
    for (const auto& provider : providers_) any = any || checkIfProvierIsActive(*provider);
    if (any) {
        startUpdatingLocation();
        // The empty list still reaches every provider's gate. It also counts as one update in the
        // rate line that tick writes.
        didUpdateLocations({});
    } else {
        stopUpdatingLocation();
    }
}

// switchedOn_ remembers the switches seen on, so only a change from off to on counts; setUp fills
// it with those already on. The longest remaining hiatus is used, so one start serves all new
// sources: with 12 s and 25 s left it comes after 25 s, and a hiatus already over counts as 0. A
// wait still at -1 means that nothing was switched on.
void ProviderManager::switchesChanged() {
    double wait = -1;
    for (const auto& provider : providers_) {
        const std::string name = provider->className();
        if (!provider->isActive()) {
            switchedOn_.erase(name);
        } else if (switchedOn_.insert(name).second) {
            wait = std::max(wait, std::max(0.0, provider->hiatusDate() - base::Date::now()));
        }
    }
    if (wait < 0) return;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(wait, [weak] {
        if (auto self = weak.lock()) self->startProviders();
    });
}

void ProviderManager::pathChanged() {
    if (!ConnectivityManager::manager().canProviderReachVello()) return;
    bool any = false, running = false;
    // pathReturned() opens the gate as a side effect, so it stands left of the "||": the other way
    // round, the first success would keep the remaining waiting providers from being called.
    for (const auto& provider : providers_) {
        if (!provider->waitsForPath()) continue;
        // A run that is still ending gets its chance once it has ended.
        if (provider->isRunning())
            running = true;
        else
            any = provider->pathReturned() || any;
    }
    if (any) startProviders();
    // A waiting provider whose run has not ended is looked at again after PathRecheckInterval. The
    // repetition stops when no such run is left, or when the path closes again, since the first
    // line then returns and the next path change starts afresh.
    if (!running) return;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(PathRecheckInterval, [weak] {
        if (auto self = weak.lock()) self->pathChanged();
    });
}

// Without permission this does nothing, yet startProviders goes on to give the providers their
// chance without fixes.
void ProviderManager::startUpdatingLocation() {
    if (!locationManager_ ||
        locationManager_->authorizationStatus() != device::AuthorizationStatus::Authorized)
        return;
    locationManager_->allowsBackgroundLocationUpdates = true;
    locationManager_->pausesLocationUpdatesAutomatically = false;
    locationManager_->startUpdatingLocation();
}

void ProviderManager::stopUpdatingLocation() {
    if (!locationManager_) return;
    locationManager_->stopUpdatingLocation();
    locationManager_->allowsBackgroundLocationUpdates = false;
    locationManager_->pausesLocationUpdatesAutomatically = false;
}

// The passed status is not needed, because startUpdatingLocation asks the location manager for the
// current one.
void ProviderManager::didChangeAuthorizationStatus(device::AuthorizationStatus) {
    startProviders();
}

void ProviderManager::didUpdateLocations(const std::vector<device::LocationFix>& fixes) {
    tick();
    auto weak = base::weakSelf(this);
    for (const auto& provider : providers_) {
        std::string name = provider->className();
        if (!checkIfProvierIsActive(*provider)) {
            // This closes only the entry in the status table; a run still in progress is not
            // stopped by it.
            unregisterRunningProviderWithClassName(name);
        } else if (provider->isRunning()) {
            tickRunningProviderWithClassName(name);
            // Fixes that arrive during a run are recorded after it, for the next one.
            if (!fixes.empty())
                providerQueue_->async([provider, fixes] { provider->registerLocations(fixes); });
        } else {
            // Queued before the block below can register a new run, so the previous run's
            // finishing line precedes the new entry.
            unregisterRunningProviderWithClassName(name);
            providerQueue_->async([weak, provider, fixes, name] {
                auto self = weak.lock();
                if (!self) return;
                // Fixes are recorded before the gate is tried, so a run that starts now can
                // already include them. If the gate stays shut they are recorded all the same, and
                // no status entry is made.
                provider->registerLocations(fixes);
                if (provider->collectUpdatesOnQueue(self->providerQueue_))
                    self->registerRunningProviderWithClassName(name);
            });
        }
    }
}

void ProviderManager::registerRunningProviderWithClassName(const std::string& name) {
    auto weak = base::weakSelf(this);
    statusQueue_->async([weak, name] {
        auto self = weak.lock();
        if (!self) return;
        // An entry left from an earlier run is finished before it is replaced, so its closing line
        // is not lost.
        if (auto it = self->runningStatus_.find(name); it != self->runningStatus_.end()) it->second->finish();
        self->runningStatus_[name] = std::make_shared<ProviderRunningStatus>(name);
    });
}

void ProviderManager::tickRunningProviderWithClassName(const std::string& name) {
    auto weak = base::weakSelf(this);
    statusQueue_->async([weak, name] {
        auto self = weak.lock();
        if (!self) return;
        if (auto it = self->runningStatus_.find(name); it != self->runningStatus_.end()) it->second->tick();
    });
}

// Called on every update for each idle or inactive provider, so usually there is no entry to find.
// Erasing the entry makes the finishing line appear once per run.
void ProviderManager::unregisterRunningProviderWithClassName(const std::string& name) {
    auto weak = base::weakSelf(this);
    statusQueue_->async([weak, name] {
        auto self = weak.lock();
        if (!self) return;
        if (auto it = self->runningStatus_.find(name); it != self->runningStatus_.end()) {
            auto status = it->second;
            self->runningStatus_.erase(it);
            status->finish();
        }
    });
}

// Takes no lock, so a call from outside the status queue would race with the blocks that change
// the table.
std::vector<std::string> ProviderManager::runningStatusNames() const {
    std::vector<std::string> names;
    for (const auto& [name, status] : runningStatus_) names.push_back(name);
    return names;
}

// Counts calls, not fixes: an update carrying ten fixes adds one. The lock keeps both counters and
// the timer in step when updates arrive on different threads.
void ProviderManager::tick() {
    std::lock_guard guard(tickLock_);
    ++tickCounter_;
    if (isInBackground_.load()) ++backgroundCounter_;
    double seconds = base::Date::now() - tickTimer_;
    // Checked only when an update arrives, so the period is at least RatePeriod and may be much
    // longer. If the twelfth update comes after 301.5 s and five came in background, the line
    // reads "12 locations (5 of those in background) in 301.5 seconds", and counting restarts from
    // zero.
    if (seconds > RatePeriod) {
        ProviderLogger::logAction(
            "didUpdateLocation", "ProviderManager", std::nullopt,
            base::format("%d locations (%d of those in background) in %.1f seconds",
                         static_cast<int>(tickCounter_), static_cast<int>(backgroundCounter_), seconds));
        tickCounter_ = backgroundCounter_ = 0;
        tickTimer_ = base::Date::now();
    }
}

// A memory warning says nothing about foreground or background, so it is logged without touching
// the flag. Every other observed notification except DidBecomeActive sets it.
void ProviderManager::tickAction(const std::string& notificationName) {
    if (notificationName == views::AppNotification::DidBecomeActive)
        isInBackground_.store(false);
    else if (notificationName != "UIApplicationDidReceiveMemoryWarningNotification")
        isInBackground_.store(true);
    ProviderLogger::logAction(notificationName, "ProviderManager", std::nullopt, "");
}

bool ProviderManager::anyEnabledProviderNeedEnabledNetwork() const {
    for (const auto& provider : providers_)
        if (checkIfProvierIsActive(*provider) && provider->needEnabledNetwork()) return true;
    return false;
}

// The installed function outlives this call, so it holds the manager weakly and answers false once
// the manager is gone.
void ProviderManager::answerConnectivityQuestions() {
    ConnectivityManager::setEnvironment({[weak = base::weakSelf(this)] {
                                             auto self = weak.lock();
                                             return self && self->anyEnabledProviderNeedEnabledNetwork();
                                         },
                                         nullptr});
}

// The statuses are read anew at each question, so a permission changed meanwhile is seen. A store
// that is not set, or a manager already gone, leaves the default values of Authorizations.
void ProviderManager::answerPermissionQuestions() {
    auto weak = base::weakSelf(this);
    PermissionDetector::setAuthorizationSource([weak] {
        PermissionDetector::Authorizations authorizations;
        auto self = weak.lock();
        if (!self) return authorizations;
        const auto& stores = self->stores_;
        if (stores.location) authorizations.location = stores.location->authorizationStatus();
        if (stores.contacts) authorizations.contacts = stores.contacts->authorizationStatus();
        if (stores.photos) authorizations.photos = stores.photos->authorizationStatus();
        if (stores.calendars) authorizations.calendars = stores.calendars->authorizationStatus();
        return authorizations;
    });
}

}  // namespace murvel
