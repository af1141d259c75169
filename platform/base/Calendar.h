// The Gregorian calendar in a time zone and locale (ICU): date components, starts of periods, date
// arithmetic.
//
// Numbers are those people read: month 1-12, day 1-31, weekday 1 (Sunday) to 7 (Saturday), hour 0-23.
// A Calendar is a value; copies are independent and every operation is safe from any thread.
#pragma once

#include <memory>
#include <optional>

#include "base/Date.h"
#include "base/Locale.h"
#include "base/TimeZone.h"

namespace base {

enum class CalendarUnit : unsigned {
    Era = 1u << 1,
    Year = 1u << 2,
    Month = 1u << 3,
    Day = 1u << 4,
    Hour = 1u << 5,
    Minute = 1u << 6,
    Second = 1u << 7,
    Weekday = 1u << 9,
    WeekOfMonth = 1u << 12,
    WeekOfYear = 1u << 13,
    YearForWeekOfYear = 1u << 14,
    Nanosecond = 1u << 15,
};
constexpr CalendarUnit operator|(CalendarUnit a, CalendarUnit b) {
    return static_cast<CalendarUnit>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasUnit(CalendarUnit set, CalendarUnit unit) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(unit)) != 0;
}

// Components of a date, or amounts to add or differences; a field that is not given is std::nullopt.
struct DateComponents {
    std::optional<int> era, year, month, day, hour, minute, second;
    std::optional<long> nanosecond;
    std::optional<int> weekday, weekOfMonth, weekOfYear, yearForWeekOfYear;

    std::optional<int> value(CalendarUnit unit) const;
    bool operator==(const DateComponents&) const = default;
};

class Calendar {
public:
    // The Gregorian calendar in the current time zone and locale (the "current calendar").
    Calendar();
    Calendar(TimeZone zone, Locale locale);
    static Calendar current() { return Calendar(); }
    static Calendar gregorianUTC() { return Calendar(TimeZone::utc(), Locale::posix()); }

    const TimeZone& timeZone() const { return zone_; }
    void setTimeZone(TimeZone zone);
    const Locale& locale() const { return locale_; }
    int firstWeekday() const;  // 1 Sunday .. 7 Saturday; from the locale unless set
    void setFirstWeekday(int weekday);
    int minimumDaysInFirstWeek() const;
    void setMinimumDaysInFirstWeek(int days);

    // One component of a date (Nanosecond gives the fraction of the second in nanoseconds).
    int component(CalendarUnit unit, Date date) const;
    // Every component of a date.
    DateComponents components(Date date) const;
    // The difference from `from` to `to` in the given units, largest first (each unit takes what it can,
    // the rest goes to the smaller ones); negative when `to` is earlier.
    DateComponents components(CalendarUnit units, Date from, Date to) const;

    // The date of the given components, read leniently (month 13 is January of the next year). Fields left
    // out take their smallest value; a missing year is year 1. Nothing when ICU cannot resolve them.
    std::optional<Date> date(const DateComponents& components) const;
    // The date plus each given amount, largest unit first. Day arithmetic keeps the wall-clock time across
    // daylight-saving changes; adding a month clamps the day (31 January + 1 month = 28/29 February).
    std::optional<Date> dateByAdding(const DateComponents& amounts, Date date) const;
    Date dateByAdding(CalendarUnit unit, int amount, Date date) const;

    // The first moment of the era, year, month, week (firstWeekday), day, hour, minute or second holding
    // `date`. A day that begins inside a daylight-saving gap starts at the first moment that exists.
    Date startOf(CalendarUnit unit, Date date) const;
    Date startOfDay(Date date) const { return startOf(CalendarUnit::Day, date); }
    bool isDate(Date a, Date b, CalendarUnit granularity) const;  // same year/month/day/... in this calendar
    bool isDateInSameDay(Date a, Date b) const { return isDate(a, b, CalendarUnit::Day); }

    struct Impl;

private:
    void rebuild();
    TimeZone zone_;
    Locale locale_;
    std::optional<int> firstWeekday_, minimumDays_;
    std::shared_ptr<const Impl> impl_;  // prototype ICU calendar, cloned per operation
};

}  // namespace base
