// The process-wide registry of where the person's records come from (the runner of the on-device providers
// is ProviderManager): the provider types the backend knows, the person's connected accounts and switched-on
// device sources, and the client ids and scopes of the web services. The three lists are fetched 10 s after
// creation and then every 600 s while the application is in the foreground; "UpdatedProvidersNotification"
// with the object "all" tells the screens when all three have arrived. A list whose request fails keeps what
// it held before, and still counts as arrived.
//
// It also keeps the switches of the four on-device sources (user-defaults flags, with the table that
// describes each row of the settings), asks the permission a switch needs, and tells the backend when one is
// switched on or off; it runs no provider itself.
//
// Everything runs on the main queue; answers are handed there first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "device/AlertPresenter.h"
#include "device/CalendarStore.h"
#include "device/ContactStore.h"
#include "device/LocationManager.h"
#include "device/PhotoLibrary.h"
#include "model/ProviderType.h"
#include "model/UserProvider.h"
#include "views/ViewController.h"

namespace murvel {

class VelloPoster;
class ProvidersManager;

// Supplies the screen that presents the account dialogs and the Facebook failure scene.
class ProvidersManagerDelegate {
public:
    virtual ~ProvidersManagerDelegate() = default;
    virtual std::shared_ptr<views::ViewController> getPresenterForProvidersManager(
        ProvidersManager& manager) = 0;
};

class ProvidersManager : public std::enable_shared_from_this<ProvidersManager> {
public:
    static constexpr const char* UpdatedProvidersNotification = "UpdatedProvidersNotification";
    static constexpr const char* GoogleSigninCompletedNotification = "GoogleSigninCompleted";
    static constexpr const char* AllObject = "all";
    static constexpr const char* ActiveObject = "active";
    static constexpr double FirstFetchDelay = 10;
    static constexpr double RefreshInterval = 600;

    // One row of the on-device provider table.
    struct ActiveProvider {
        std::string id;    // "photos", "contacts", "calendars", "locations"
        std::string icon;  // image name
        std::string title;
        std::string settingsKey;       // user-defaults key of the switch
        int monitor = 0;               // permission problem bits
        std::string providerTypeUuid;  // the backend's provider type
        std::string mixpanelProvider;  // name in usage analytics
        bool hideDelimiter = false;
    };
    // The four rows in type-index order: 0 photos, 1 contacts, 2 calendars, 3 locations.
    static const std::vector<ActiveProvider>& activeProviderTable();

    // The stores whose permissions the prompts ask for.
    struct PermissionStores {
        std::shared_ptr<device::PhotoLibrary> photos;
        std::shared_ptr<device::ContactStore> contacts;
        std::shared_ptr<device::CalendarStore> calendars;
        std::shared_ptr<device::LocationManager> location;
    };
    // What the registry asks of the rest of the application; each part falls back to a default when unset.
    struct Environment {
        std::function<std::optional<std::string>()> userUuid;             // the session's account id
        std::function<std::optional<std::string>()> identifierForVendor;  // the device uuid
        // New store objects for a permission prompt (default: the stores the settings name).
        std::function<PermissionStores()> permissionStores;
    };
    static void setEnvironment(Environment environment);

    // The screens an attach opens live above this layer: ProviderHooks.

    static ProvidersManager& getSingletonInstance();
    // A separate registry with its own schedule (tests).
    static std::shared_ptr<ProvidersManager> make();
    ~ProvidersManager();

    // Starts the three list requests again; the lists count as not loaded until all three have answered.
    void fetchProviders();
    // Sends the user-provider list request again.
    void reloadProviders();
    bool providersLoaded() const {
        return providersReceived_ && providerTypesReceived_ && clientAndScopeReceived_;
    }
    // Runs `block` at once when the lists are loaded, otherwise right after they next are.
    void notifyWhenProvidersLoaded(std::function<void()> block);

    // The type whose "id" has the integer value of `identity` (a number or decimal text), or nothing.
    ProviderTypePtr passiveProviderForId(const base::Value& identity) const;
    ProviderTypePtr providerForProviderId(const base::Value& identity) const {
        return passiveProviderForId(identity);
    }
    ProviderTypePtr providerForProviderUuid(const std::string& uuid) const;
    // The listed type that made a record (see ProviderType::ofDent), or nothing.
    ProviderTypePtr providerTypeOfDent(const Dent& dent) const;
    // The same, answered at once once the provider types have been listed (or their first list failed),
    // otherwise when the lists load; the lists are fetched then if they have never been asked for.
    void findProviderTypeOfDent(const DentPtr& dent, std::function<void(ProviderTypePtr)> answer);
    std::vector<base::Value> allPassiveProviders() const;
    bool anyFailedProvider() const;
    const std::vector<UserProviderPtr>& userProviders() const { return userProviders_; }
    const std::vector<ProviderTypePtr>& providerTypes() const { return providerTypes_; }
    const base::Dictionary& multiServices() const { return multiServices_; }
    bool isInForeground() const { return isInForeground_; }

    // --- On-device provider switches ---
    // The table as rebuilt by the last list fetch; empty before the first.
    const std::vector<ActiveProvider>& activeProviders() const { return activeProviders_; }
    const ActiveProvider* activeProviderForId(const std::string& id) const;
    std::vector<std::string> allActiveProviders() const;
    bool isActiveProviderEnabled(const std::string& id) const;
    // The on-device kinds, valued as their type index: their row in the active provider table.
    enum class ActiveKind : int { Photos = 0, Contacts = 1, Calendars = 2, Locations = 3 };
    static bool isActiveProviderWithTypeEnabled(int typeIndex);
    static bool isActiveProviderWithTypeEnabled(ActiveKind kind) {
        return isActiveProviderWithTypeEnabled(static_cast<int>(kind));
    }
    static int numberOfActiveProvidersEnabled();
    void changeActiveProvider(const ActiveProvider& row, bool newState, bool logging,
                              bool notifyBackend = true);
    // changeActiveProvider()'s flags, by name.
    static constexpr bool SwitchOn = true, SwitchOff = false;
    static constexpr bool Logged = true, NotLogged = false;
    static constexpr bool TellTheBackend = true, BackendNotTold = false;
    void notifyBackendOfActiveProviderChange(const ActiveProvider& row, bool newState);
    void turnOffAllActiveProviders();
    // The screen's switch: off at once (completion YES); on after the row's permission flow, the completion
    // telling whether it was allowed. An unknown row does nothing and never completes.
    void changeActiveProvider(const std::string& id, bool newState, bool logging,
                              std::function<void(bool)> allowed);
    // The permission flow of one kind (its type index, see ActiveKind): an already decided permission
    // completes YES at once; otherwise the person is asked, then the system. Another index completes NO.
    void confirmPermission(int typeIndex, std::function<void(bool allowed)> completion);
    static bool isActiveProviderWithTypeUndetermined(int typeIndex);
    static bool isActiveProviderWithTypeUndetermined(ActiveKind kind) {
        return isActiveProviderWithTypeUndetermined(static_cast<int>(kind));
    }

    // --- Attaching and removing connected accounts ---
    void setDelegate(std::weak_ptr<ProvidersManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<views::ViewController> presenter();
    // Where the client id the type's service signs in with is missing when this build has none (the service
    // cannot be connected): "\"googleClientId\" in the settings", or for Facebook and Instagram, whose
    // ids come from the backend's "clientidsandscopes", "the backend named none"; nothing when the type can
    // be connected.
    static std::optional<std::string> missingClientId(const ProviderType& type);
    // Starts the sign-in of the type's credential type; an unknown type gets the "Can’t add provider" alert,
    // a type whose client id is missing an alert that says so.
    void addCredentialsForProviderType(const ProviderType& type);
    // A Google or Microsoft type signed in with exactly these sub-services (type identity as text -> scope);
    // any other type gets the "Can’t add provider" alert.
    void addCredentialsForProviderType(const ProviderType& type, const base::Dictionary& services);
    // The sub-services (type identity as text -> scope) of the service that a Google or Microsoft type
    // belongs to, from "scopeByType"; nothing for other types or before the client ids and scopes have
    // arrived.
    std::optional<base::Dictionary> subServicesOf(const ProviderType& type) const;
    // The type's scopes from "scopeByType" of the service's entry ("google" or "microsoft").
    std::optional<base::Array> credentialsForProvider(const std::string& service,
                                                      const ProviderType& type) const;
    // Asks, then sends "removeprovider" for the account id; the answer reloads the connected accounts.
    void removeCredentialsWithId(const base::Value& credentialsId);
    void showFacebookFailureMessage();

    ProvidersManager();

private:
    // A removal whose source the backend no longer knows ("not found") has done what it was for: it ends
    // there, with no report.
    static void endOnNotFound(StringVelloRetriever& removal);
    void attachWebService(const std::string& name, bool facebook);
    void attachMultiService(const std::string& service, const ProviderType& type);
    void attachMultiService(const std::string& service, const ProviderType& type,
                            const base::Dictionary& services);
    void showCannotAddAlert(const base::Value& credentialType);
    void showNoClientAlert(const ProviderType& type, const std::string& missing);
    void attachMail();
    void attachICloud();
    void finishAttach(const std::string& name, bool facebook, bool success,
                      const std::optional<base::Data>& answer);
    void sendRemoval(const std::string& credentialsId);

    enum class List { Types, Providers, ClientAndScope };
    void start();
    void refreshProviders();
    void fetchList(List list);
    void handleAnswer(List list, const JSONVelloRetriever* request, const std::optional<base::Value>& answer);
    void checkForCompletion();

    std::vector<UserProviderPtr> userProviders_;
    std::vector<ProviderTypePtr> providerTypes_;
    base::Dictionary multiServices_;
    std::vector<ActiveProvider> activeProviders_;
    bool providersReceived_ = false;
    bool providerTypesReceived_ = false;
    bool providerTypesListed_ = false;   // a provider type list has answered once
    bool listsAskedForARecord_ = false;  // a record's type was asked for before any list
    bool clientAndScopeReceived_ = false;
    bool isInForeground_ = true;
    RequestSlot<JSONVelloRetriever> providerTypesRetriever_, providersRetriever_, clientAndScopeRetriever_;
    RequestSlot<StringVelloRetriever> removeRetriever_;
    std::shared_ptr<VelloPoster> activePoster_;  // an on-device source's post; its answer is not read
    std::vector<std::function<void()>> provdersLoadedCompletions_;
    std::vector<base::ObserverToken> observers_;
    bool started_ = false;
    class LocationPrompt;
    std::shared_ptr<LocationPrompt> locationPrompt_;
    std::shared_ptr<device::ContactStore> contactStore_;
    std::shared_ptr<device::CalendarStore> eventStore_;
    std::shared_ptr<device::PhotoLibrary> photoLibrary_;
    std::weak_ptr<ProvidersManagerDelegate> delegate_;
};

}  // namespace murvel
