/*
 * Uploads the device's calendar events that fall within a window on both sides of the present
 * moment. An availability question first lists the identifiers of those events; a list of
 * identifiers with a list type then selects which events become items. Each item is sent
 * separately: the event is written as jCal, encoded into a record with searchable details beside
 * it, and handed to sendDent(). The store is read afresh for the question and for the selection,
 * so both must use the same window. Without a store there is no question and no event.
 */
#include "Providers/CalendarProvider.h"

#include <set>

#include "base/Bundle.h"
#include "base/Crypto.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "services/JSONDate.h"

namespace murvel {

// start() runs only after a shared_ptr owns the provider; one built directly through the
// constructor has not been started.
std::shared_ptr<CalendarProvider> CalendarProvider::make(std::shared_ptr<device::CalendarStore> eventStore) {
    auto provider = std::make_shared<CalendarProvider>(std::move(eventStore));
    provider->start();
    return provider;
}

// The fixed locale keeps the day text independent of the person's regional settings. The zone is
// the device's own because an all-day event that begins at local midnight could otherwise be
// written as the neighbouring day.
CalendarProvider::CalendarProvider(std::shared_ptr<device::CalendarStore> eventStore)
    : eventStore_(std::move(eventStore)),
      dateFormatter_("yyyy-MM-dd", base::Locale::posix(), base::TimeZone::current()) {}

bool CalendarProvider::isActive() const {
    return base::UserDefaults::standard().boolForKey(switchKey());
}

bool CalendarProvider::canUpload() const {
    return environment().canReachVello();
}

// Gives nothing without a store or without calendar permission; only the latter is reported.
// Identifiers are not deduplicated, so one shared by several events in the window is listed once
// for each of them.
std::optional<base::Data> CalendarProvider::availabilityBody() {
    if (!eventStore_) return std::nullopt;
    if (eventStore_->authorizationStatus() != device::AuthorizationStatus::Authorized) {
        reportMissingPermissions();
        return std::nullopt;
    }
    double now = base::Date::now().timeIntervalSince1970();
    base::Array ids;
    for (const auto& event : eventStore_->events(now - Window, now + Window))
        ids.push_back(event.externalIdentifier);
    return availabilityQuestion("application/calendar+json", ids);
}

// List type 1 picks the events named in `ids`; every other value picks those not named. With
// events a and b in the window and ids {a}, type 1 gives a and type 0 gives b. An empty list
// therefore gives nothing for type 1 and all events, up to the cap, otherwise. Entries that are
// not strings are ignored, and a named event that has left the window is skipped.
std::vector<device::Event> CalendarProvider::eventsForList(const base::Array& ids, int listType) {
    std::vector<device::Event> out;
    if (!eventStore_) return out;
    std::set<std::string> listed;
    for (const auto& id : ids)
        if (const auto* text = id.getString()) listed.insert(std::string(*text));
    double now = base::Date::now().timeIntervalSince1970();
    for (auto& event : eventStore_->events(now - Window, now + Window)) {
        if ((listType == 1) != (listed.count(event.externalIdentifier) > 0)) continue;
        out.push_back(std::move(event));
        // Checked after the append, so the event that reaches the cap is still included and the
        // rest are left out of this run.
        if (out.size() == MaximumEventsPerRun) break;
    }
    return out;
}

// Finding no event gives an empty list, not nullopt. Each item must hold a device::Event, since
// sendUpdate() casts it back to that type.
std::optional<std::vector<Provider::Item>> CalendarProvider::updatesForList(
    const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>&) {
    std::vector<Item> items;
    for (auto& event : eventsForList(ids, listType)) items.emplace_back(std::move(event));
    return items;
}

// Builds one jCal property: name, parameters, value type, value. A role or status outside the
// listed cases leaves its parameter out instead of sending a guess. The address is always a string
// in the fourth place, empty without a URL; attendeeAddress() relies on that position.
base::Array CalendarProvider::participantInfo(const device::Participant& participant,
                                              const std::string& identifier) {
    base::Dictionary parameters;
    if (participant.name) parameters.set("cn", *participant.name);
    using Role = device::Participant::Role;
    switch (participant.role) {
        case Role::Required:
            parameters.set("role", "REQ-PARTICIPANT");
            break;
        case Role::Optional:
            parameters.set("role", "OPT-PARTICIPANT");
            break;
        case Role::Chair:
            parameters.set("role", "CHAIR");
            break;
        case Role::NonParticipant:
            parameters.set("role", "NON-PARTICIPANT");
            break;
        default:
            break;
    }
    using Status = device::Participant::Status;
    switch (participant.status) {
        case Status::Pending:
            parameters.set("partstat", "NEEDS-ACTION");
            break;
        case Status::Accepted:
            parameters.set("partstat", "ACCEPTED");
            break;
        case Status::Declined:
            parameters.set("partstat", "DECLINED");
            break;
        case Status::Tentative:
            parameters.set("partstat", "TENTATIVE");
            break;
        case Status::Delegated:
            parameters.set("partstat", "DELEGATED");
            break;
        case Status::Completed:
            parameters.set("partstat", "COMPLETED");
            break;
        case Status::InProcess:
            parameters.set("partstat", "IN-PROCESS");
            break;
        default:
            break;
    }
    std::string address;
    if (participant.url) {
        // The resource specifier: everything after the scheme.
        const std::string& url = *participant.url;
        auto colon = url.find(':');
        address = colon == std::string::npos ? url : url.substr(colon + 1);
        if (address.starts_with("//")) address = address.substr(2);
    }
    return base::Array{identifier, parameters, "cal-address", address};
}

namespace {

// The address an attendee deet carries: the participant's address when it has a URL with one.
std::optional<std::string> attendeeAddress(const device::Participant& participant) {
    if (!participant.url) return std::nullopt;
    auto info = CalendarProvider::participantInfo(participant, "attendee");
    std::string address = *info[3].getString();
    if (address.empty()) return std::nullopt;
    return address;
}

}  // namespace

base::Array CalendarProvider::jCal(const device::Event& event, const base::DateFormatter& dateFormatter) {
    base::Array properties;
    auto property = [&](const char* name, const char* type, base::Value value) {
        properties.push_back(base::Array{name, base::Dictionary(), type, std::move(value)});
    };
    // For start and end only: an all-day event gets the bare day, any other event the full time.
    // The creation and modification times below bypass this and stay full times even for all-day
    // events.
    auto date = [&](double seconds) {
        return event.allDay ? dateFormatter.string(base::Date(seconds))
                            : JSONDate::jsonDateString(base::Date(seconds));
    };
    property("uid", "text", event.externalIdentifier);
    if (event.location) property("location", "text", *event.location);
    property("dtstart", "date-time", date(event.startDate));
    property("dtend", "date-time", date(event.endDate));
    if (event.organizer) properties.push_back(participantInfo(*event.organizer, "organizer"));
    for (const auto& attendee : event.attendees) properties.push_back(participantInfo(attendee, "attendee"));
    if (event.title) property("summary", "text", *event.title);
    if (event.notes) property("description", "text", *event.notes);
    switch (event.status) {
        case device::Event::Status::Confirmed:
            property("status", "text", "confirmed");
            break;
        case device::Event::Status::Tentative:
            property("status", "text", "tentative");
            break;
        case device::Event::Status::Canceled:
            property("status", "text", "canceled");
            break;
        default:
            break;
    }
    // The URL is a plain string here, so empty stands for absent, unlike the optional fields
    // around it.
    if (!event.url.empty()) property("url", "uri", event.url);
    if (event.creationDate)
        property("created", "date-time", JSONDate::jsonDateString(base::Date(*event.creationDate)));
    if (event.lastModifiedDate)
        property("dtstamp", "date-time", JSONDate::jsonDateString(base::Date(*event.lastModifiedDate)));
    const auto& bundle = base::Bundle::main();
    std::string productId =
        base::format("-//Murvel AB//%@ %@ (%@)//EN", bundle.infoString("CFBundleName"),
                     bundle.infoString("MurvelVersion"), bundle.infoString("CFBundleVersion"));
    base::Array calendar{base::Array{"version", base::Dictionary(), "text", "2.0"},
                         base::Array{"prodid", base::Dictionary(), "text", productId}};
    // The components: a list of one event. Built from a value, since compilers differ on whether a braced
    // array of one array is that array or holds it.
    base::Array components{base::Value(base::Array{"vevent", properties, base::Array()})};
    return base::Array{"vcalendar", calendar, components};
}

// The details repeat a few fields beside the encoded event; title and notes are found only in the
// jCal text. Start and duration are rounded to whole seconds: a start of 1000 and an end of 4600
// give "1000" and "3600". Attendees without a usable address are left out here, though the jCal
// text still has them.
base::Dictionary CalendarProvider::eventRecord(const device::Event& event,
                                               const std::string& jCalText) const {
    base::Array deets;
    deets.push_back(deet("id", event.externalIdentifier));
    if (event.location) deets.push_back(deet("location", *event.location));
    deets.push_back(deet("date", base::format("%0.0f", event.startDate)));
    deets.push_back(deet("duration", base::format("%0.0f", event.endDate - event.startDate)));
    for (const auto& attendee : event.attendees)
        if (auto address = attendeeAddress(attendee)) deets.push_back(deet("attendee", *address));
    return record(base::Crypto::base64Encode(jCalText), "application/calendar+json", deets,
                  event.externalIdentifier);
}

// Three outcomes share the return value: distantPast() marks a lost session, the event's
// modification date marks an upload, and nullopt covers the rest, including an uploaded event that
// has no modification date. If the jCal cannot be written as JSON, nothing is sent.
std::optional<base::Date> CalendarProvider::sendUpdate(const Item& item) {
    const auto& event = std::any_cast<const device::Event&>(item);
    auto text = base::Json::write(base::Value(jCal(event, dateFormatter_)));
    if (!text) return std::nullopt;
    int result = sendDent(base::Value(eventRecord(event, *text)), nullptr, -1);
    if (result == SessionLost) return base::Date::distantPast();
    if (result == Uploaded && event.lastModifiedDate) return base::Date(*event.lastModifiedDate);
    return std::nullopt;
}

}  // namespace murvel
