// The provider of calendar events near the present (100,000 s each way): each needed event travels as a jCal
// record (the JSON form of iCalendar 2.0, one calendar holding one event). Uploads go whenever the backend
// is reachable, cellular included.
#pragma once

#include <memory>

#include "Providers/Provider.h"
#include "base/DateFormatter.h"
#include "device/CalendarStore.h"

namespace murvel {

class CalendarProvider : public Provider {
public:
    static constexpr std::size_t MaximumEventsPerRun = 500;
    static constexpr double Window = 100'000;  // seconds before and after now

    static std::shared_ptr<CalendarProvider> make(std::shared_ptr<device::CalendarStore> eventStore);

    std::string className() const override { return "CalendarProvider"; }
    bool isActive() const override;
    std::optional<base::Data> availabilityBody() override;
    std::optional<std::vector<Item>> updatesForList(
        const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>& queue) override;
    std::optional<base::Date> sendUpdate(const Item& item) override;
    bool canUpload() const override;
    std::string providerTypeUuid() const override { return "910eae5b-93ca-5dae-ad36-e8bda557383f"; }
    std::string providerTypeIdentifier() const override { return "calendars"; }
    std::string switchKey() const override { return "ActivateCalendarProvider"; }

    std::vector<device::Event> eventsForList(const base::Array& ids, int listType);
    static base::Array participantInfo(const device::Participant& participant, const std::string& identifier);
    // The jCal of one event; `dateFormatter` writes the dates of all-day events.
    static base::Array jCal(const device::Event& event, const base::DateFormatter& dateFormatter);
    base::Dictionary eventRecord(const device::Event& event, const std::string& jCalText) const;
    const base::DateFormatter& dateFormatter() const { return dateFormatter_; }

    explicit CalendarProvider(std::shared_ptr<device::CalendarStore> eventStore);

private:
    std::shared_ptr<device::CalendarStore> eventStore_;
    base::DateFormatter dateFormatter_;
};

}  // namespace murvel
