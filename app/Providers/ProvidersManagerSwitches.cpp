// The on-device switches as the screens change them, and the permission prompts that come first.
#include <optional>

#include "Providers/ProviderHooks.h"
#include "Providers/ProvidersManager.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "services/MurvelMixpanel.h"

namespace murvel {

// This and the next function are defined in other source files and declared here by hand, so a
// change to either signature has to be repeated here or the program will not link.
ProvidersManager::PermissionStores permissionStores();
void showProvidersOkAlert(const std::string& title, const std::string& message);

namespace {

using device::AuthorizationStatus;
using Kind = ProvidersManager::ActiveKind;

constexpr const char* SwitchAnalyticsSource = "apps";
// 250 MiB, which is 262144000 when confirmPermission stores it as a whole number.
constexpr double PhotosMobiledataAllowance = 250.0 * 1048576;  // bytes

// Indexed by type index in the order photos, contacts, calendars, locations. NoSourceMessages and
// the values of ActiveKind follow the same order, so a new kind has to be added to all of them and
// to the range in kindOf.
const char* const Questions[] = {"This will require access to your photos. Is that OK?",
                                 "This will require access to your contacts. Is that OK?",
                                 "This will require access to your calendars. Is that OK?",
                                 "This will require monitoring your location. Is that OK?"};

// What a kind reads on this computer, said when it finds nothing there.
const char* const NoSourceMessages[] = {
    "There is no pictures folder on this computer to read photos from: the desktop's pictures folder "
    "(~/Pictures) is missing, and the settings name no \"photosFolder\".",
    "There is no contacts folder on this computer: put vCard files in ~/.local/share/contacts, or name a "
    "\"contactsFolder\" in the settings.",
    "There is no calendars folder on this computer: put iCalendar files in ~/.local/share/calendars, or name "
    "a \"calendarsFolder\" in the settings.",
    "There is no location track on this computer: put a GPX file at ~/.local/share/location-track.gpx, or "
    "name a \"locationTrack\" in the settings."};

// The kind of a type index; nothing for another index.
std::optional<Kind> kindOf(int typeIndex) {
    if (typeIndex < 0 || typeIndex > 3) return std::nullopt;
    return static_cast<Kind>(typeIndex);
}

// A store that does not exist counts as NotDetermined. The person is therefore still asked, and a
// yes then ends in the "Nothing to read" alert, which explains what is missing.
AuthorizationStatus statusOf(const ProvidersManager::PermissionStores& stores, Kind kind) {
    switch (kind) {
        case Kind::Photos:
            return stores.photos ? stores.photos->authorizationStatus() : AuthorizationStatus::NotDetermined;
        case Kind::Contacts:
            return stores.contacts ? stores.contacts->authorizationStatus()
                                   : AuthorizationStatus::NotDetermined;
        case Kind::Calendars:
            return stores.calendars ? stores.calendars->authorizationStatus()
                                    : AuthorizationStatus::NotDetermined;
        case Kind::Locations:
            return stores.location ? stores.location->authorizationStatus()
                                   : AuthorizationStatus::NotDetermined;
    }
    return AuthorizationStatus::NotDetermined;
}

}  // namespace

// The registry's delegate of the location manager made for a prompt: the first decided status completes the
// prompt, once.
class ProvidersManager::LocationPrompt : public device::LocationManagerDelegate {
public:
    LocationPrompt(std::shared_ptr<device::LocationManager> manager, std::function<void(bool)> completion)
        : manager(std::move(manager)), completion(std::move(completion)) {}
    // Positions are ignored, as the prompt waits only for the permission.
    void didUpdateLocations(const std::vector<device::LocationFix>&) override {}
    void didChangeAuthorizationStatus(AuthorizationStatus status) override {
        // The queued block holds the prompt weakly, so one that has been replaced and released
        // before the block runs reports nothing.
        std::weak_ptr<LocationPrompt> weak = self;
        base::DispatchQueue::main()->async([weak, status] {
            auto prompt = weak.lock();
            if (!prompt || status == AuthorizationStatus::NotDetermined || !prompt->completion) return;
            // The completion is emptied before it runs, so neither a later status nor a call made
            // from inside it can run it twice. NotDetermined followed by Authorized and then
            // another decided status gives a single call, with true.
            auto run = std::exchange(prompt->completion, nullptr);
            run(status == AuthorizationStatus::Authorized);
        });
    }
    std::shared_ptr<device::LocationManager> manager;
    std::function<void(bool)> completion;
    // Has to be set right after construction, as confirmPermission does; until then a status
    // change finds no prompt to complete. It is weak because a shared pointer to itself would keep
    // the prompt alive for good.
    std::weak_ptr<LocationPrompt> self;
};

// True when switching this kind on would still bring up a question. An index outside 0 to 3 is
// logged and gives false.
bool ProvidersManager::isActiveProviderWithTypeUndetermined(int typeIndex) {
    const auto kind = kindOf(typeIndex);
    if (!kind) {
        base::Log::error("ERROR: Unknown active provider type");
        return false;
    }
    return statusOf(permissionStores(), *kind) == AuthorizationStatus::NotDetermined;
}

// Switching off needs no permission and happens at once. Switching on waits for confirmPermission,
// and allowed then hears whether it went through. An unknown id changes nothing and reports
// nothing.
void ProvidersManager::changeActiveProvider(const std::string& id, bool newState, bool logging,
                                            std::function<void(bool)> allowed) {
    const ActiveProvider* found = activeProviderForId(id);
    if (!found) return;
    // Copied because the answer may come long after this call, when the pointer into the
    // registry's rows can no longer be relied on.
    const ActiveProvider row = *found;
    if (!newState) {
        changeActiveProvider(row, false, logging, true);
        if (allowed) allowed(true);
        return;
    }
    // The row's position in the table is its type index, which is what confirmPermission and the
    // question texts go by.
    int typeIndex = 0;
    const auto& table = activeProviderTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == row.id) typeIndex = static_cast<int>(i);
    auto weak = base::weakSelf(this);
    confirmPermission(typeIndex, [weak, row, logging, allowed](bool ok) {
        auto self = weak.lock();
        // The switch is changed before allowed is told, so a screen that reads the state in its
        // callback sees the new one. If the manager has gone, nothing is switched but the callback
        // still gets the answer.
        if (ok && self) self->changeActiveProvider(row, true, logging, true);
        if (allowed) allowed(ok);
    });
}

// Asks in two steps: first the app's own question, then, after a yes, the store's request for
// access. The completion gets true when switching on may go ahead.
void ProvidersManager::confirmPermission(int typeIndex, std::function<void(bool allowed)> completion) {
    const auto found = kindOf(typeIndex);
    if (!found) return completion(false);
    const Kind kind = *found;
    const std::string name = activeProviderTable()[static_cast<std::size_t>(typeIndex)].mixpanelProvider;
    MurvelMixpanel::trackProvider(name, SwitchAnalyticsSource, "initiated");
    auto stores = permissionStores();
    // A status that is already decided, whichever way, completes with true at once and asks
    // nothing. Only NotDetermined goes on to the question.
    if (statusOf(stores, kind) != AuthorizationStatus::NotDetermined) return completion(true);
    if (kind == Kind::Photos || kind == Kind::Locations)
        MurvelMixpanel::trackProvider(name, SwitchAnalyticsSource, "alertbox");

    // The system's answer, on the main queue, tracked and handed on.
    auto finish = [name, kind, typeIndex, completion](bool granted) {
        MurvelMixpanel::trackProvider(name, SwitchAnalyticsSource, granted ? "completed" : "failed");
        // The person said yes and the store had nothing to give: say why the switch goes back to off.
        if (!granted && statusOf(permissionStores(), kind) == AuthorizationStatus::NotDetermined)
            showProvidersOkAlert("Nothing to read", NoSourceMessages[typeIndex]);
        // Runs before the photo allowance is stored, so code in the completion does not see the
        // new allowance yet.
        completion(granted);
        if (granted && kind == Kind::Photos)
            base::UserDefaults::standard().setObject(
                "PhotosProviderMobiledataAllowance",
                base::Value(static_cast<std::int64_t>(PhotosMobiledataAllowance)));
    };
    // For the stores, so that finish runs on the main queue whatever queue they answer on. The
    // location prompt is given finish itself, since it makes this hop on its own.
    auto onMain = [finish](bool granted) {
        base::DispatchQueue::main()->async([finish, granted] { finish(granted); });
    };
    auto weak = base::weakSelf(this);
    if (kind == Kind::Locations) {
        // Stored before the question, so the prompt's manager can answer whatever the person does next.
        auto prompt = std::make_shared<LocationPrompt>(stores.location, finish);
        prompt->self = prompt;
        locationPrompt_ = prompt;
    }
    auto onAnswer = [weak, kind, stores, onMain, completion](bool yes) {
        auto self = weak.lock();
        // A no ends here and bypasses finish, so it is neither tracked as "failed" nor followed by
        // the "Nothing to read" alert.
        if (!yes || !self) return completion(false);
        switch (kind) {
            case Kind::Photos:
                // The manager keeps the store, so it stays alive while its request is open. The
                // other kinds below do the same.
                self->photoLibrary_ = stores.photos;
                if (stores.photos) return stores.photos->requestAccess(onMain);
                break;
            case Kind::Contacts:
                self->contactStore_ = stores.contacts;
                if (stores.contacts) return stores.contacts->requestAccess(onMain);
                break;
            case Kind::Calendars:
                self->eventStore_ = stores.calendars;
                if (stores.calendars) return stores.calendars->requestAccess(onMain);
                break;
            case Kind::Locations:
                if (auto prompt = self->locationPrompt_; prompt && prompt->manager) {
                    // The delegate is set before the request, or a status decided at once would
                    // reach no one.
                    prompt->manager->setDelegate(prompt);
                    prompt->manager->requestAlwaysAuthorization();
                    return;
                }
                break;
        }
        // Reached only when the chosen kind has no store or manager. Going through onMain gives it
        // the same tracking and alert as a refused request.
        onMain(false);
    };
    ProviderHooks::installed().askPermission(presenter(), Questions[typeIndex], onAnswer);
}

}  // namespace murvel
