#include "device/CalendarStore.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>

#include "base/Files.h"
#include "device/StoreHelpers.h"

namespace device {

namespace {

// Local midnight (or local time) of a floating or date value.
double localSeconds(const icaltimetype& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    if (!t.is_date) {
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
    }
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// The zone a TZID names: the calendar's own VTIMEZONE of that id first, else the built-in zone of that name.
icaltimezone* zoneOf(icalproperty* property) {
    const char* tzid = icalproperty_get_parameter_as_string(property, "TZID");
    if (!tzid || !*tzid) return nullptr;
    for (icalcomponent* c = icalproperty_get_parent(property); c; c = icalcomponent_get_parent(c))
        if (icaltimezone* zone = icalcomponent_get_timezone(c, tzid)) return zone;
    return icaltimezone_get_builtin_timezone(tzid);
}

// The offset from UTC (seconds) that a zone has at an instant.
int offsetAt(icaltimezone* zone, time_t instant) {
    icaltimetype utc = icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
    int daylight = 0;
    return icaltimezone_get_utc_offset_of_utc_time(zone, &utc, &daylight);
}

// The instant of a wall-clock time in a zone. A time the clocks skip (in the gap of a change forward) is read
// with the offset in force before the gap, so 02:30 on the day New York moves from 02:00 to 03:00 is 03:30
// summer time; a time the clocks pass twice (in the fold of a change back) is the first of the two.
time_t zonedInstant(const icaltimetype& t, icaltimezone* zone) {
    icaltimetype reading = t;
    reading.zone = nullptr;
    time_t wall = icaltime_as_timet(reading);  // the reading as if it were UTC
    // The offsets a day either side stand clear of the change, if any, that this reading lies near.
    int before = offsetAt(zone, wall - 86400), after = offsetAt(zone, wall + 86400);
    bool readsBefore = offsetAt(zone, wall - before) == before,
         readsAfter = offsetAt(zone, wall - after) == after;
    if (readsBefore && readsAfter) return std::min(wall - before, wall - after);
    if (readsAfter) return wall - after;
    return wall - before;
}

// Seconds since 1970 of a time value: UTC as it says, a time with a known zone in that zone, a floating time
// or a date in the device's zone.
double secondsAt(const icaltimetype& t, icaltimezone* zone) {
    if (icaltime_is_utc(t))
        return static_cast<double>(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    if (!t.is_date && zone) return static_cast<double>(zonedInstant(t, zone));
    return localSeconds(t);
}

std::optional<double> secondsOf(icalproperty* property) {
    if (!property) return std::nullopt;
    icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(property));
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
    return secondsAt(t, zoneOf(property));
}

std::optional<std::string> text(const char* value) {
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

Participant participantOf(icalproperty* property, bool organizer) {
    Participant p;
    p.url = text(organizer ? icalproperty_get_organizer(property) : icalproperty_get_attendee(property));
    if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
        p.name = text(icalparameter_get_cn(cn));
    if (icalparameter* role = icalproperty_get_first_parameter(property, ICAL_ROLE_PARAMETER)) {
        switch (icalparameter_get_role(role)) {
            case ICAL_ROLE_REQPARTICIPANT:
                p.role = Participant::Role::Required;
                break;
            case ICAL_ROLE_OPTPARTICIPANT:
                p.role = Participant::Role::Optional;
                break;
            case ICAL_ROLE_CHAIR:
                p.role = Participant::Role::Chair;
                break;
            case ICAL_ROLE_NONPARTICIPANT:
                p.role = Participant::Role::NonParticipant;
                break;
            default:
                break;
        }
    } else if (!organizer) {
        p.role = Participant::Role::Required;  // the standard's default role
    } else {
        p.role = Participant::Role::Chair;
    }
    if (icalparameter* stat = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER)) {
        switch (icalparameter_get_partstat(stat)) {
            case ICAL_PARTSTAT_NEEDSACTION:
                p.status = Participant::Status::Pending;
                break;
            case ICAL_PARTSTAT_ACCEPTED:
                p.status = Participant::Status::Accepted;
                break;
            case ICAL_PARTSTAT_DECLINED:
                p.status = Participant::Status::Declined;
                break;
            case ICAL_PARTSTAT_TENTATIVE:
                p.status = Participant::Status::Tentative;
                break;
            case ICAL_PARTSTAT_DELEGATED:
                p.status = Participant::Status::Delegated;
                break;
            case ICAL_PARTSTAT_COMPLETED:
                p.status = Participant::Status::Completed;
                break;
            case ICAL_PARTSTAT_INPROCESS:
                p.status = Participant::Status::InProcess;
                break;
            default:
                break;
        }
    } else if (!organizer) {
        p.status = Participant::Status::Pending;
    }
    return p;
}

std::optional<Event> eventOf(icalcomponent* vevent) {
    Event e;
    icalproperty* uid = icalcomponent_get_first_property(vevent, ICAL_UID_PROPERTY);
    auto id = uid ? text(icalproperty_get_uid(uid)) : std::nullopt;
    icalproperty* dtstart = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
    auto start = secondsOf(dtstart);
    if (!id || !start) return std::nullopt;
    e.externalIdentifier = *id;
    e.startDate = *start;
    e.allDay = icalvalue_get_datetime(icalproperty_get_value(dtstart)).is_date;
    if (auto end = secondsOf(icalcomponent_get_first_property(vevent, ICAL_DTEND_PROPERTY))) {
        e.endDate = *end;
    } else if (icalproperty* duration = icalcomponent_get_first_property(vevent, ICAL_DURATION_PROPERTY)) {
        e.endDate = e.startDate + icaldurationtype_as_int(icalproperty_get_duration(duration));
    } else {
        e.endDate = e.startDate + (e.allDay ? 86400 : 0);
    }
    if (e.endDate < e.startDate) e.endDate = e.startDate;
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_SUMMARY_PROPERTY))
        e.title = text(icalproperty_get_summary(p));
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_LOCATION_PROPERTY))
        e.location = text(icalproperty_get_location(p));
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_DESCRIPTION_PROPERTY))
        e.notes = text(icalproperty_get_description(p));
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_URL_PROPERTY))
        if (const char* url = icalproperty_get_url(p)) e.url = url;
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_STATUS_PROPERTY)) {
        switch (icalproperty_get_status(p)) {
            case ICAL_STATUS_CONFIRMED:
                e.status = Event::Status::Confirmed;
                break;
            case ICAL_STATUS_TENTATIVE:
                e.status = Event::Status::Tentative;
                break;
            case ICAL_STATUS_CANCELLED:
                e.status = Event::Status::Canceled;
                break;
            default:
                break;
        }
    }
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_ORGANIZER_PROPERTY))
        e.organizer = participantOf(p, true);
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_ATTENDEE_PROPERTY))
        e.attendees.push_back(participantOf(p, false));
    e.creationDate = secondsOf(icalcomponent_get_first_property(vevent, ICAL_CREATED_PROPERTY));
    e.lastModifiedDate = secondsOf(icalcomponent_get_first_property(vevent, ICAL_LASTMODIFIED_PROPERTY));
    return e;
}

// Limits that keep a hostile rule (every second since 1900) from holding the provider: the steps taken
// through one file's recurrences, and the instances one event gives.
constexpr long kRecurrenceStepBudget = 400000;
constexpr std::size_t kMaxInstances = 500;

bool overlaps(const Event& e, double from, double to) {
    return e.endDate >= from && e.startDate <= to;
}

// The instants (seconds) of the EXDATE, or the RECURRENCE-ID, values of a component.
std::set<double> instantsOf(icalcomponent* component, icalproperty_kind kind) {
    std::set<double> out;
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        if (auto seconds = secondsOf(p)) out.insert(*seconds);
    return out;
}

// The instances of a recurring event (RRULE, RDATE, EXDATE) that overlap [from, to], less those that a
// component of the same UID replaces (`replaced`, by RECURRENCE-ID). The first instance is DTSTART itself.
void expand(icalcomponent* vevent, const Event& master, double from, double to,
            const std::set<double>& replaced, long& budget, std::vector<Event>& out) {
    icalproperty* dtstart = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
    icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(dtstart));
    icaltimezone* zone = zoneOf(dtstart);
    double length = master.endDate - master.startDate;
    int days = static_cast<int>(std::lround(length / 86400));
    auto excluded = instantsOf(vevent, ICAL_EXDATE_PROPERTY);
    std::set<double> starts;  // one instance per start, however many rules give it
    std::size_t emitted = 0, begin = out.size();
    auto take = [&](const icaltimetype& t, icaltimezone* z) {
        double start = secondsAt(t, z);
        if (excluded.count(start) || replaced.count(start)) return;
        Event e = master;
        e.startDate = start;
        if (master.allDay) {
            icaltimetype end = t;
            icaltime_adjust(&end, days, 0, 0, 0);
            e.endDate = std::max(start, localSeconds(end));
        } else {
            e.endDate = start + length;
        }
        if (!overlaps(e, from, to) || emitted >= kMaxInstances || !starts.insert(start).second) return;
        out.push_back(std::move(e));
        ++emitted;
    };
    take(first, zone);
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        // An UNTIL in UTC is an instant, the last an instance may start at: the iterator, which steps through
        // wall-clock readings, would compare it with those readings, so the instances are held to it here.
        double until = to;
        if (!icaltime_is_null_time(rule.until) && !rule.until.is_date && icaltime_is_utc(rule.until)) {
            until = std::min(to, secondsAt(rule.until, nullptr));
            rule.until = icaltime_null_time();
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, first);
        if (!it) continue;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && budget > 0;
             t = icalrecur_iterator_next(it), --budget) {
            if (secondsAt(t, zone) > until || emitted >= kMaxInstances) break;
            take(t, zone);
        }
        icalrecur_iterator_free(it);
    }
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_RDATE_PROPERTY)) {
        icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (!icaltime_is_null_time(t) && icaltime_is_valid_time(t)) take(t, zoneOf(p));
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
              [](const Event& a, const Event& b) { return a.startDate < b.startDate; });
}

std::vector<icalcomponent*> eventsIn(icalcomponent* root) {
    std::vector<icalcomponent*> out;
    auto take = [&](icalcomponent* calendar) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            out.push_back(c);
    };
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        out.push_back(root);
    } else if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        take(root);
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            take(c);
    }
    return out;
}

}  // namespace

std::vector<Event> FolderCalendarStore::parseCalendar(const std::string& text, double from, double to) {
    std::vector<Event> events;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root) return events;
    auto vevents = eventsIn(root);
    // The instances that a component of their own replaces, by UID.
    std::map<std::string, std::set<double>> replaced;
    for (icalcomponent* c : vevents) {
        icalproperty* uid = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY);
        const char* id = uid ? icalproperty_get_uid(uid) : nullptr;
        if (id && icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            replaced[id].merge(instantsOf(c, ICAL_RECURRENCEID_PROPERTY));
    }
    long budget = kRecurrenceStepBudget;
    for (icalcomponent* c : vevents) {
        auto e = eventOf(c);
        if (!e) continue;
        bool recurring = !icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) &&
                         (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) ||
                          icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY));
        if (recurring) {
            auto it = replaced.find(e->externalIdentifier);
            expand(c, *e, from, to, it == replaced.end() ? std::set<double>{} : it->second, budget, events);
        } else if (overlaps(*e, from, to)) {
            events.push_back(std::move(*e));
        }
    }
    icalcomponent_free(root);
    return events;
}

AuthorizationStatus FolderCalendarStore::authorizationStatus() const {
    return folder_.empty() ? AuthorizationStatus::NotDetermined : AuthorizationStatus::Authorized;
}

void FolderCalendarStore::requestAccess(AccessCompletion completion) {
    if (completion) completion(!folder_.empty());
}

std::vector<Event> FolderCalendarStore::events(double from, double to) const {
    std::vector<Event> out;
    for (const auto& file : store::filesIn(folder_, {".ics", ".ical", ".ifb", ".icalendar"}, false)) {
        auto bytes = store::readFileInFolder(folder_, file, store::MaxTextFileBytes);
        if (!bytes) continue;
        for (auto& e : parseCalendar(bytes->toString(), from, to)) out.push_back(std::move(e));
    }
    return out;
}

}  // namespace device
