// The calendars: events with an external identifier, times (all-day or not), location, notes, organizer and
// attendees, status, URL and creation and modification times.
//
// FolderCalendarStore reads a folder of iCalendar files (.ics): every VEVENT is one event, and a recurring
// one (RRULE, RDATE, EXDATE, instances replaced by RECURRENCE-ID) one event per instance, expanded by
// libical; DTSTART with VALUE=DATE makes an all-day event on local dates. A time with a TZID is read in the
// file's VTIMEZONE of that id, else in the built-in zone of that name; floating times, and times in a zone
// nobody defines, in the device's zone.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/Authorization.h"

namespace device {

struct Participant {
    enum class Role { Unknown, Required, Optional, Chair, NonParticipant };
    enum class Status { Unknown, Pending, Accepted, Declined, Tentative, Delegated, Completed, InProcess };
    std::optional<std::string> name;
    std::optional<std::string> url;  // "mailto:..." as written
    Role role = Role::Unknown;
    Status status = Status::Unknown;
};

struct Event {
    enum class Status { None, Confirmed, Tentative, Canceled };
    std::string externalIdentifier;
    std::optional<std::string> title;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    double startDate = 0;  // seconds since 1970
    double endDate = 0;
    bool allDay = false;
    std::optional<Participant> organizer;
    std::vector<Participant> attendees;
    Status status = Status::None;
    std::string url;  // absolute text, empty when none
    std::optional<double> creationDate;
    std::optional<double> lastModifiedDate;
};

class CalendarStore {
public:
    virtual ~CalendarStore() = default;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAccess(AccessCompletion completion) = 0;
    // The events that overlap [from, to], in every calendar, in the store's order.
    virtual std::vector<Event> events(double from, double to) const = 0;
};

class FolderCalendarStore : public CalendarStore {
public:
    explicit FolderCalendarStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    AuthorizationStatus authorizationStatus() const override;
    void requestAccess(AccessCompletion completion) override;
    std::vector<Event> events(double from, double to) const override;

    // The events of one iCalendar text that overlap [from, to]: a recurring event gives one event per
    // instance in that span, each with the event's own identifier.
    static std::vector<Event> parseCalendar(const std::string& text, double from, double to);

private:
    std::filesystem::path folder_;
};

}  // namespace device
