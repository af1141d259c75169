/*
 * Turns application actions into named analytics events and keeps the analytics client's identity
 * in step with the session. The event helpers build a property dictionary and end in track, which
 * settles the identity through updateMixpanelId before it sends. That identity is the session's id
 * or, without one, a random UUID kept in a process-wide State. State has no lock; track and the
 * identity methods assert the main queue instead. While the disable key is set in the user
 * defaults, no event or identity change is sent, though parts of State still move on.
 */
#include "services/MurvelMixpanel.h"

#include <algorithm>

#include "Vello/Session.h"
#include "Vello/VelloLogger.h"
#include "base/Crypto.h"
#include "base/MainQueue.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"

namespace murvel {

namespace {

// Lives in memory only, so a restart forgets the anonymous id, the last identity sent and the last
// view.
struct State {
    std::optional<std::string> anonymousId;
    std::optional<std::string> lastIdentifiedId;
    bool viewTracked = false;
    std::string lastView;
    std::optional<std::string> lastSubview;
    DentFilter::Ptr lastFilter;
};

State& state() {
    static State s;
    return s;
}

device::AnalyticsClient& client() {
    return device::AnalyticsClient::shared();
}

const std::string& anonymousId() {
    auto& s = state();
    // Created on first use and then kept, so events before a login share one identity until
    // resetToRandomDistinctId replaces it.
    if (!s.anonymousId) s.anonymousId = base::Crypto::uuidV4();
    return *s.anonymousId;
}

}  // namespace

bool MurvelMixpanel::isDisabled() {
    return base::UserDefaults::standard().boolForKey(DisableKey);
}

void MurvelMixpanel::resetForTesting() {
    state() = State();
}

device::AnalyticsClient* MurvelMixpanel::murvelInstance() {
    auto& defaults = base::UserDefaults::standard();
    // Either flag gives a null pointer, so callers have to check the result before using it.
    if (defaults.boolForKey(AllowAcceptanceTestingKey) || defaults.boolForKey(DisableKey)) return nullptr;
    return &client();
}

void MurvelMixpanel::track(const std::string& event, const std::optional<base::Dictionary>& properties) {
    MURVEL_ASSERT_MAIN_QUEUE("MurvelMixpanel");
    // Runs before the event is sent, so that an id which has just appeared in the session already
    // applies to this event.
    updateMixpanelId();
    if (isDisabled()) return;
    client().track(event, properties.value_or(base::Dictionary()));
}

void MurvelMixpanel::updateMixpanelId() {
    MURVEL_ASSERT_MAIN_QUEUE("MurvelMixpanel");
    if (isDisabled()) return;
    // The session's id takes precedence. Before login the anonymous UUID is used; once the session
    // holds "u1", the next call sees a different id and identifies as "u1".
    std::string id = Session::current().mixpanelId().value_or(anonymousId());
    auto& s = state();
    // track calls this for every event, so the comparison keeps identify and the profile update to
    // actual changes of id.
    if (s.lastIdentifiedId == id) return;
    s.lastIdentifiedId = id;
    client().identify(id);
    client().peopleSetOnce("User Id", id);
    VelloLogger::logMessage("[updateMixpanelId]:Mixpanel set once 'User Id' = '" + id + "'");
}

void MurvelMixpanel::resetToRandomDistinctId() {
    MURVEL_ASSERT_MAIN_QUEUE("MurvelMixpanel");
    // The next identity is a fresh one either way; the client hears of it only while analytics is on.
    state().anonymousId = base::Crypto::uuidV4();
    if (isDisabled()) return;
    client().reset();
    updateMixpanelId();
}

void MurvelMixpanel::loggedOut() {
    // Must come before the reset: updateMixpanelId prefers the session's id and would otherwise
    // pick the old account again instead of the fresh UUID.
    Session::current().setMixpanelId(std::nullopt);
    resetToRandomDistinctId();
}

void MurvelMixpanel::createdAccount() {
    // Links the new account to the identity used so far.
    if (isDisabled()) return;
    auto id = Session::current().mixpanelId();
    if (!id) return;  // no analytics id in the answer: nothing to link
    // distinctId must still be the identity used so far. A track or setKey call after the session
    // has received the new id would identify with it first, leaving the alias nothing old to link,
    // so this has to run before them.
    client().createAlias(*id, client().distinctId());
    client().peopleSet("User Id", *id);
    VelloLogger::logMessage("[createdAccount]:Mixpanel set 'User Id' = '" + *id + "'");
}

void MurvelMixpanel::setKey(const std::string& key, bool boolValue) {
    updateMixpanelId();
    if (isDisabled()) return;
    client().peopleSet(key, boolValue);
}

void MurvelMixpanel::addFilterData(const DentFilter::Ptr& filter, base::Dictionary& properties) {
    if (!filter) {
        // No filter is reported as a count of 0, and "Filter Names" is left out.
        properties.set("Filter Count", std::int64_t{0});
        return;
    }
    auto subfilters = filter->subfilters();
    std::vector<std::string> names;
    // A subfilter without an operation gives an empty name but still counts.
    for (const auto& sub : subfilters) names.push_back(sub->operation().value_or(""));
    // Sorting without regard to case makes the text independent of the order in which subfilters
    // were added: "Unread" and "from" give "from, Unread" with a count of 2.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return base::toLower(a) < base::toLower(b); });
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    properties.set("Filter Count", static_cast<std::int64_t>(subfilters.size()));
    properties.set("Filter Names", joined);
}

void MurvelMixpanel::trackData(const base::Dictionary& data) {
    track("Data", data);
}

void MurvelMixpanel::trackView(const std::string& view, const std::optional<std::string>& subview,
                               const DentFilter::Ptr& filter) {
    auto& s = state();
    // Drops a repeat of the view just shown: inbox, inbox, settings, inbox sends three events.
    // viewTracked is needed because a first view with an empty name and no subview or filter would
    // otherwise equal the initial values.
    if (s.viewTracked && s.lastView == view && s.lastFilter == filter && s.lastSubview == subview) return;
    // Remembered before track checks the disable key, so a view shown while analytics is off is
    // not sent later if it is merely repeated.
    s.viewTracked = true;
    s.lastView = view;
    s.lastSubview = subview;
    s.lastFilter = filter;
    base::Dictionary properties{{"Name", view}};
    if (subview) properties.set("Subview", *subview);
    addFilterData(filter, properties);
    track("View", properties);
}

void MurvelMixpanel::trackNotification(const std::string& name, const std::string& type,
                                       const std::string& details, const std::string& status,
                                       const std::optional<std::string>& provider) {
    base::Dictionary properties{{"Name", name}, {"Type", type}, {"Details", details}, {"Status", status}};
    if (provider) properties.set("Provider", *provider);
    track("Notification", properties);
}

void MurvelMixpanel::trackNotification(const std::optional<std::string>& name,
                                       const std::optional<std::string>& provider, const std::string& type,
                                       bool clicked) {
    // A missing name is sent as "undefined", whereas a missing provider leaves its property out.
    base::Dictionary properties{{"Name", name.value_or("undefined")}, {"Type", type}};
    if (provider) properties.set("Provider", *provider);
    properties.set("Clicked", clicked);
    track("Notification", properties);
}

void MurvelMixpanel::trackFilter(const std::string& method, bool longPress, const std::string& view,
                                 const DentFilter::Ptr& filter, const std::optional<std::string>& subMethod) {
    base::Dictionary properties{{"Method", method}, {"Longpress", longPress}, {"View", view}};
    // Left out when absent, so events with and without a sub method can be told apart.
    if (subMethod) properties.set("Sub Method", *subMethod);
    addFilterData(filter, properties);
    track("Filter", properties);
}

void MurvelMixpanel::trackOnboarding(const std::string& view) {
    track("Onboard", base::Dictionary{{"View", view}});
}

void MurvelMixpanel::trackAnonymousOnboarding(const std::string& view) {
    auto& defaults = base::UserDefaults::standard();
    // The flag is stored in the user defaults, so the reset happens on the first call and not
    // again after a restart. It precedes trackOnboarding so that this first event already follows
    // the identity reset.
    if (!defaults.boolForKey(FirstTimeOnboardingResetDoneKey)) {
        defaults.setBool(FirstTimeOnboardingResetDoneKey, true);
        resetToRandomDistinctId();
    }
    trackOnboarding(view);
}

void MurvelMixpanel::trackOnboardingStatus(const std::string& status) {
    // Uses the same "Onboard" event as trackOnboarding with a fixed view, adding the status as a
    // further property.
    track("Onboard", base::Dictionary{{"View", "allownotification"}, {"Status", status}});
}

void MurvelMixpanel::trackTooltip(const std::string& hintName) {
    // Lower case gathers spellings such as "Swipe" and "swipe" under one name.
    track("Tooltip", base::Dictionary{{"Name", base::toLower(hintName)}});
}

void MurvelMixpanel::trackProvider(const std::string& provider, const std::string& source) {
    track("Connected Provider", base::Dictionary{{"Name", provider}, {"Source", source}});
}

void MurvelMixpanel::trackProvider(const std::string& provider, const std::string& source,
                                   const std::string& status) {
    track("Connected Provider", base::Dictionary{{"Name", provider}, {"Source", source}, {"Status", status}});
}

void MurvelMixpanel::trackActOnContent(const std::string& view, const std::string& type) {
    track("Act On Content", base::Dictionary{{"View", view}, {"Type", type}});
}

void MurvelMixpanel::trackActOnContent(const std::string& view, const std::string& type,
                                       const std::string& status) {
    track("Act On Content", base::Dictionary{{"View", view}, {"Type", type}, {"Status", status}});
}

void MurvelMixpanel::trackAccount(const std::string& action) {
    track("Account", base::Dictionary{{"Action", action}});
}

void MurvelMixpanel::trackAccount(const std::string& action, const base::Dictionary& additionalData) {
    base::Dictionary properties{{"Action", action}};
    // Copied after "Action" is set, so an "Action" key in the additional data replaces the
    // argument.
    for (const auto& key : additionalData.keys()) properties.set(key, additionalData.get(key));
    track("Account", properties);
}

}  // namespace murvel
