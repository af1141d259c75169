/*
 * Keeps a registry of provider lists and on-device switches. A repeating main-queue timer leads
 * from refreshProviders() through fetchProviders() to one fetchList() per list; each answer comes
 * back through handleAnswer(), which stores it and lets checkForCompletion() post the notification
 * and run the waiting blocks. Received flags decide when the lists count as loaded, while the
 * stored lists stay readable during a refresh. The switches live in user defaults, and
 * changeActiveProvider() is where they are written, announced and, if asked, passed on to the
 * backend and analytics. An answered provider list can itself turn switches on, so the two halves
 * meet in handleAnswer().
 */
#include "Providers/ProvidersManager.h"

#include <charconv>
#include <mutex>

#include "Providers/ProviderManager.h"
#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "Vello/VelloPoster.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "device/Device.h"
#include "model/BackendCommands.h"
#include "services/MurvelMixpanel.h"
#include "views/AppNotification.h"

namespace murvel {

namespace {

// Guards the environment slot. It is held just long enough to copy or replace the struct, so the
// functions inside run unlocked and may themselves call setEnvironment() without deadlock.
std::mutex registryEnvironmentLock;
ProvidersManager::Environment& environmentSlot() {
    static ProvidersManager::Environment environment;
    return environment;
}
ProvidersManager::Environment currentEnvironment() {
    std::lock_guard guard(registryEnvironmentLock);
    return environmentSlot();
}

// The session is asked only when no function is set. A set function that returns nothing is final,
// with no fallback to the session.
std::optional<std::string> userUuid() {
    auto environment = currentEnvironment();
    return environment.userUuid ? environment.userUuid() : Session::current().userUuid();
}

std::optional<std::string> deviceUuid() {
    auto environment = currentEnvironment();
    return environment.identifierForVendor ? environment.identifierForVendor()
                                           : device::Device::identifierForVendor();
}

}  // namespace

ProvidersManager::PermissionStores permissionStores() {
    auto environment = currentEnvironment();
    if (environment.permissionStores) return environment.permissionStores();
    auto stores = ProviderManager::storesFromSettings(0);
    return {stores.photos, stores.contacts, stores.calendars, stores.location};
}

namespace {

// The integer a number or decimal text stands for; nothing for anything else.
std::optional<std::int64_t> integerOf(const base::Value& value) {
    if (value.isInt()) return value.intValue();
    // A double counts only when it is whole: 3.0 gives 3, while 3.5 is cut to 3, no longer
    // compares equal and gives nothing.
    if (value.isDouble()) {
        double d = value.doubleValue();
        auto i = static_cast<std::int64_t>(d);
        return static_cast<double>(i) == d ? std::optional<std::int64_t>(i) : std::nullopt;
    }
    if (value.isString()) {
        const std::string& text = value.stringValue();
        std::int64_t i = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), i);
        // The whole text must be consumed: "12" and "-5" pass, "12a" stops early, and " 12" or
        // "+12" fail because from_chars accepts neither leading blanks nor a plus sign. Empty text
        // and numbers too large for 64 bits give nothing.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return i;
    }
    return std::nullopt;
}

// The sender is a string created for this post, so observers have to tell "all" from "active" by
// its text, not by the object's identity.
void postUpdated(const char* object) {
    base::NotificationCenter::defaultCenter().post(
        ProvidersManager::UpdatedProvidersNotification,
        base::NotificationSender(std::make_shared<std::string>(object)));
}

}  // namespace

// Row order is part of the contract: isActiveProviderWithTypeEnabled() uses the type index as a
// position, so index 2 reads "ActivateCalendarProvider". The settings keys name flags already
// stored in user defaults; renaming one loses the person's choice. The type uuids are compared as
// exact text with the backend's "providerTypeUuid".
const std::vector<ProvidersManager::ActiveProvider>& ProvidersManager::activeProviderTable() {
    static const std::vector<ActiveProvider> table = {
        {"photos", "PhotoIcon", "Photos", "ActivatePhotosProvider", 68,
         "d79bb92f-e3d2-5e26-859b-2146b144d8be", "ios photos", false},
        {"contacts", "ContactIcon", "Contacts", "ActivateContactsProvider", 34,
         "23d3e99b-3603-5759-a476-0ac01e88c484", "ios contacts", false},
        {"calendars", "calendar_ios", "Calendars", "ActivateCalendarProvider", 136,
         "910eae5b-93ca-5dae-ad36-e8bda557383f", "ios calendars", false},
        {"locations", "locations_provider", "Locations", "ActivateLocationProvider", 17,
         "88d2a4a4-49db-5896-90f3-2a4478b6c85f", "ios locations", true},
    };
    return table;
}

void ProvidersManager::setEnvironment(Environment environment) {
    std::lock_guard guard(registryEnvironmentLock);
    environmentSlot() = std::move(environment);
}

ProvidersManager& ProvidersManager::getSingletonInstance() {
    static std::shared_ptr<ProvidersManager> instance = make();  // lives for the whole process
    return *instance;
}

// start() runs after make_shared because the weak pointer to itself that it hands out exists only
// once a shared_ptr owns the object; the constructor would be too early.
std::shared_ptr<ProvidersManager> ProvidersManager::make() {
    auto manager = std::make_shared<ProvidersManager>();
    manager->start();
    return manager;
}

ProvidersManager::ProvidersManager() = default;
ProvidersManager::~ProvidersManager() = default;

void ProvidersManager::start() {
    // Observers and timers capture this weak pointer, so they do not keep a registry alive; once
    // it is destroyed their blocks find nothing and the schedule ends.
    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(GoogleSigninCompletedNotification, nullptr, [weak](const base::Notification&) {
            // The block hops to the main queue before touching the registry, whose state is used
            // there without a lock.
            base::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock()) self->reloadProviders();
            });
        }));
    observers_.push_back(center.addObserver(views::AppNotification::DidEnterBackground, nullptr,
                                            [weak](const base::Notification&) {
                                                base::DispatchQueue::main()->async([weak] {
                                                    if (auto self = weak.lock())
                                                        self->isInForeground_ = false;
                                                });
                                            }));
    observers_.push_back(center.addObserver(views::AppNotification::DidBecomeActive, nullptr,
                                            [weak](const base::Notification&) {
                                                base::DispatchQueue::main()->async([weak] {
                                                    if (auto self = weak.lock()) self->isInForeground_ = true;
                                                });
                                            }));
    isInForeground_ = true;
    base::DispatchQueue::main()->asyncAfter(FirstFetchDelay, [weak] {
        if (auto self = weak.lock()) self->refreshProviders();
    });
}

// Each call schedules its successor, so one call from start() keeps the cycle going, with ticks at
// about 10, 610 and 1210 s. A second caller would start a second, parallel cycle. In the
// background just the fetch is skipped; after a return to the foreground the next fetch waits for
// the next tick.
void ProvidersManager::refreshProviders() {
    if (isInForeground_) fetchProviders();
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(RefreshInterval, [weak] {
        if (auto self = weak.lock()) self->refreshProviders();
    });
}

void ProvidersManager::fetchProviders() {
    // Clearing the flags makes providersLoaded() false until three new answers are in, though the
    // old lists remain. providerTypesListed_ is deliberately not among them, so
    // findProviderTypeOfDent() can go on answering from the list it has.
    providersReceived_ = providerTypesReceived_ = clientAndScopeReceived_ = false;
    fetchList(List::Types);
    fetchList(List::Providers);
    fetchList(List::ClientAndScope);
    // This is where the member table is filled; until then activeProviderForId() finds no row and
    // a provider list answer has no rows to match.
    activeProviders_ = activeProviderTable();
}

// The received flags are left alone, so lists that were loaded stay loaded, and the answer makes
// checkForCompletion() post "all" again.
void ProvidersManager::reloadProviders() {
    fetchList(List::Providers);
}

void ProvidersManager::fetchList(List list) {
    JSONVelloRetriever::Ptr request;
    RequestSlot<JSONVelloRetriever>* slot = nullptr;
    switch (list) {
        case List::Types:
            request = BackendCommands::getAllProviderTypes();
            slot = &providerTypesRetriever_;
            break;
        case List::Providers:
            request = BackendCommands::getProviders();
            slot = &providersRetriever_;
            break;
        case List::ClientAndScope:
            request = BackendCommands::clientIdsAndScopes();
            slot = &clientAndScopeRetriever_;
            break;
    }
    slot->observation.cancel();  // the earlier request's answer changes nothing now
    slot->request = request;
    // With no request there will be no answer, so the list's received flag keeps the value it had.
    if (!request) return;
    // handleAnswer() drops the answer of a request a later fetch replaced.
    const JSONVelloRetriever* identity = request.get();
    slot->observation =
        deliverOnMain(request, base::weakSelf(this), anyAnswer, parseOff(&JSONVelloRetriever::response),
                      [list, identity](ProvidersManager& self, const std::optional<base::Value>& answer) {
                          self.handleAnswer(list, identity, answer);
                      });
    // Fetching comes last, when the slot and the observer are in place: handleAnswer() accepts an
    // answer only from the request the slot holds.
    request->fetch();
}

void ProvidersManager::handleAnswer(List list, const JSONVelloRetriever* request,
                                    const std::optional<base::Value>& answer) {
    // An answer of a request that a later fetch replaced changes nothing.
    switch (list) {
        case List::Types:
            if (providerTypesRetriever_.request.get() != request) return;
            // Both flags are set before the answer is looked at, so a failed list also counts and
            // nobody waits for it indefinitely.
            providerTypesReceived_ = providerTypesListed_ = true;
            if (answer && answer->isArray()) {
                std::vector<ProviderTypePtr> types;
                for (const auto& element : answer->array()) {
                    if (!element.isDictionary()) continue;
                    auto type = ProviderType::withDictionary(element.dictionary());
                    // A type without a credential type or a display name is left out of the list,
                    // so the lookups never return one.
                    if (type->credentialType().isNull() || !type->displayName()) continue;
                    types.push_back(type);
                }
                // The list is replaced as a whole: an empty array empties it, whereas an answer
                // that is not an array leaves the old one.
                providerTypes_ = std::move(types);
            } else {
                base::Log::warning("ProvidersManager: provider type list failed; keeping the previous list");
            }
            break;
        case List::Providers:
            if (providersRetriever_.request.get() != request) return;
            if (answer && answer->isArray()) {
                std::vector<UserProviderPtr> providers;
                for (const auto& element : answer->array()) {
                    if (!element.isDictionary()) continue;
                    const auto& dictionary = element.dictionary();
                    providers.push_back(UserProvider::withDictionary(dictionary));
                    auto typeUuid = dictionary.get("providerTypeUuid");
                    if (!typeUuid.isString()) continue;
                    // A device source the backend lists is switched on here too. The backend is
                    // not told, since the news came from it. A source missing from the list is not
                    // switched off.
                    for (const auto& row : activeProviders_)
                        if (row.providerTypeUuid == typeUuid.stringValue())
                            changeActiveProvider(row, SwitchOn, NotLogged, BackendNotTold);
                }
                userProviders_ = std::move(providers);
            } else {
                base::Log::warning("ProvidersManager: provider list failed; keeping the previous list");
            }
            providersReceived_ = true;
            break;
        case List::ClientAndScope:
            if (clientAndScopeRetriever_.request.get() != request) return;
            clientAndScopeReceived_ = true;
            if (answer && answer->isDictionary())
                multiServices_ = answer->dictionary();
            else
                base::Log::warning(
                    "ProvidersManager: client ids and scopes failed; keeping the previous ones");
            break;
    }
    // Reached by accepted answers, failed ones included; answers of replaced requests have
    // returned above.
    checkForCompletion();
}

void ProvidersManager::checkForCompletion() {
    if (!providersLoaded()) return;
    postUpdated(AllObject);
    // The blocks are moved out before any runs, so each runs once and a block may safely register
    // another. If a block calls fetchProviders(), the flags are cleared and a block registered
    // after that goes into the emptied member list to wait for the next load, without disturbing
    // this loop.
    auto blocks = std::move(provdersLoadedCompletions_);
    provdersLoadedCompletions_.clear();
    for (auto& block : blocks) block();
}

void ProvidersManager::notifyWhenProvidersLoaded(std::function<void()> block) {
    if (!block) return;
    // During a refresh this is false even though older lists are held, so the block waits for the
    // new answers.
    if (providersLoaded())
        block();
    else
        provdersLoadedCompletions_.push_back(std::move(block));
}

ProviderTypePtr ProvidersManager::passiveProviderForId(const base::Value& identity) const {
    auto wanted = integerOf(identity);
    // Without this check an identity that is no integer would equal any type whose own id is no
    // integer, as two empty optionals compare equal. Otherwise 12, 12.0 and "12" all find the same
    // type, and the first match wins.
    if (!wanted) return nullptr;
    for (const auto& type : providerTypes_)
        if (integerOf(type->identity()) == wanted) return type;
    return nullptr;
}

ProviderTypePtr ProvidersManager::providerForProviderUuid(const std::string& uuid) const {
    for (const auto& type : providerTypes_)
        if (type->uuid() == uuid) return type;
    return nullptr;
}

ProviderTypePtr ProvidersManager::providerTypeOfDent(const Dent& dent) const {
    return ProviderType::ofDent(providerTypes_, dent);
}

void ProvidersManager::findProviderTypeOfDent(const DentPtr& dent,
                                              std::function<void(ProviderTypePtr)> answer) {
    if (!answer) return;
    if (!dent) return answer(nullptr);
    if (providerTypesListed_) return answer(providerTypeOfDent(*dent));
    auto weak = base::weakSelf(this);
    // The wait is for all three lists, not just the types. The answer is still called, with
    // nothing, if the registry has gone by then.
    notifyWhenProvidersLoaded([weak, dent, answer = std::move(answer)] {
        auto self = weak.lock();
        answer(self ? self->providerTypeOfDent(*dent) : nullptr);
    });
    // The first record shown asks for the lists at once rather than at the first tick of the schedule.
    if (!listsAskedForARecord_) {
        listsAskedForARecord_ = true;
        // A types request already in the slot will bring the answer, so no second one is made. The
        // flag above limits this to one attempt, so a long run of records does not start a fetch
        // each.
        if (!providerTypesRetriever_.request) fetchProviders();
    }
}

std::vector<base::Value> ProvidersManager::allPassiveProviders() const {
    std::vector<base::Value> ids;
    for (const auto& type : providerTypes_) ids.push_back(type->identity());
    return ids;
}

bool ProvidersManager::anyFailedProvider() const {
    for (const auto& provider : userProviders_)
        if (provider->hasFailed()) return true;
    return false;
}

// --- On-device provider switches ---

const ProvidersManager::ActiveProvider* ProvidersManager::activeProviderForId(const std::string& id) const {
    // The pointer returned points into activeProviders_, which fetchProviders() reassigns, so it
    // must not be kept across a fetch.
    for (const auto& row : activeProviders_)
        if (row.id == id) return &row;
    return nullptr;
}

std::vector<std::string> ProvidersManager::allActiveProviders() const {
    std::vector<std::string> ids;
    // Reads the fixed table, so the four ids are available even before the first fetch.
    for (const auto& row : activeProviderTable()) ids.push_back(row.id);
    return ids;
}

bool ProvidersManager::isActiveProviderEnabled(const std::string& id) const {
    // Goes through the member table: an unknown id, or any id before the first fetch, gives false
    // whatever the stored flag says. The type-index form below reads the fixed table instead.
    auto row = activeProviderForId(id);
    return row && base::UserDefaults::standard().boolForKey(row->settingsKey);
}

bool ProvidersManager::isActiveProviderWithTypeEnabled(int typeIndex) {
    const auto& table = activeProviderTable();
    // The range, 0 to 3 with the present table, is checked before the cast, which would turn -1
    // into a huge index.
    if (typeIndex < 0 || typeIndex >= static_cast<int>(table.size())) return false;
    return base::UserDefaults::standard().boolForKey(table[static_cast<std::size_t>(typeIndex)].settingsKey);
}

int ProvidersManager::numberOfActiveProvidersEnabled() {
    int count = 0;
    for (int i = 0; i < static_cast<int>(activeProviderTable().size()); ++i)
        count += isActiveProviderWithTypeEnabled(i);
    return count;
}

void ProvidersManager::changeActiveProvider(const ActiveProvider& row, bool newState, bool logging,
                                            bool notifyBackend) {
    ActiveProvider copy = row;  // `row` may live in the table a later step rebuilds
    // The flag is stored before the notification goes out, so an observer that reads the switch
    // sees the new state. There is no comparison with the old state: setting a switch to what it
    // already was still posts.
    base::UserDefaults::standard().setBool(copy.settingsKey, newState);
    postUpdated(ActiveObject);
    if (notifyBackend) notifyBackendOfActiveProviderChange(copy, newState);
    // The analytics key is built from the row, for example "Provider ios photos".
    if (logging) MurvelMixpanel::setKey("Provider " + copy.mixpanelProvider, newState);
}

void ProvidersManager::notifyBackendOfActiveProviderChange(const ActiveProvider& row, bool newState) {
    auto device = deviceUuid().value_or("");
    if (newState) {
        auto user = userUuid();
        if (!user || user->empty()) {
            // Without an account id the backend could not tell whose source this is: nothing is sent.
            base::Log::warning("ProvidersManager: no account id; the backend is not told of %s",
                               row.id.c_str());
            // The switch itself stays on, because changeActiveProvider() stored it before calling
            // here.
            return;
        }
        // The poster is held in a member so that it outlives this call; a later switch-on replaces
        // it.
        activePoster_ = CredentialsPost::onDeviceProvider(*user, row.providerTypeUuid, device);
        if (activePoster_) activePoster_->post();
    } else {
        // Removal names the source by type and device alone, so unlike the switch-on it needs no
        // account id.
        removeRetriever_.request = BackendCommands::removeProviderByType(row.providerTypeUuid, device);
        if (!removeRetriever_.request) return;
        // Set up before fetch() so that the "not found" handling is in place when the answer
        // comes.
        endOnNotFound(*removeRetriever_.request);
        removeRetriever_.request->fetch();
    }
}

void ProvidersManager::turnOffAllActiveProviders() {
    // Uses the fixed table, so it works before any fetch. It posts "active" once per row and tells
    // neither the backend nor analytics; a later provider list that still names one of these
    // sources switches it on again.
    for (const auto& row : activeProviderTable())
        changeActiveProvider(row, SwitchOff, NotLogged, BackendNotTold);
}

}  // namespace murvel
