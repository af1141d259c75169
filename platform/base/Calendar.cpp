/*
 * Wraps an ICU Gregorian calendar that is configured once by rebuild() and then used only as a
 * prototype. Operations that need calendar fields clone it, set the clone to a date or to
 * components, and read the answer back through get() or timeOf(). The kFields table drives the
 * loops over units, and its order, largest first, decides how differences and additions are split.
 * Nanoseconds have no entry there and are handled separately in each method. Setters change the
 * stored options and rebuild the prototype, so a later rebuild keeps them.
 */
#include "base/Calendar.h"

#include <unicode/gregocal.h>

#include <cmath>
#include <utility>

#include "base/Assert.h"
#include "base/IcuBridge.h"

namespace base {

struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> prototype;
};

namespace {

using CalendarPtr = std::unique_ptr<icu::Calendar>;

// Pairs a unit with its ICU field. The offset is added to what ICU reports: its month 0 becomes 1
// for January.
struct FieldOf {
    CalendarUnit unit;
    UCalendarDateFields field;
    int offset;  // what ICU's number lacks: months count from 0 there
};
// Largest first.
constexpr FieldOf kFields[] = {
    {CalendarUnit::Era, UCAL_ERA, 0},
    {CalendarUnit::Year, UCAL_YEAR, 0},
    {CalendarUnit::YearForWeekOfYear, UCAL_YEAR_WOY, 0},
    {CalendarUnit::Month, UCAL_MONTH, 1},
    {CalendarUnit::WeekOfYear, UCAL_WEEK_OF_YEAR, 0},
    {CalendarUnit::WeekOfMonth, UCAL_WEEK_OF_MONTH, 0},
    {CalendarUnit::Day, UCAL_DATE, 0},
    {CalendarUnit::Weekday, UCAL_DAY_OF_WEEK, 0},
    {CalendarUnit::Hour, UCAL_HOUR_OF_DAY, 0},
    {CalendarUnit::Minute, UCAL_MINUTE, 0},
    {CalendarUnit::Second, UCAL_SECOND, 0},
};

// Gives the member that holds a unit, so loops over kFields can read or write it. Nanosecond is
// refused because its member is an optional long and cannot share the int return type. The unit
// must be a single flag, not a combination.
template <typename Components>  // DateComponents, const or not
auto& slot(Components& c, CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::Era:
            return c.era;
        case CalendarUnit::Year:
            return c.year;
        case CalendarUnit::Month:
            return c.month;
        case CalendarUnit::Day:
            return c.day;
        case CalendarUnit::Hour:
            return c.hour;
        case CalendarUnit::Minute:
            return c.minute;
        case CalendarUnit::Second:
            return c.second;
        case CalendarUnit::Weekday:
            return c.weekday;
        case CalendarUnit::WeekOfMonth:
            return c.weekOfMonth;
        case CalendarUnit::WeekOfYear:
            return c.weekOfYear;
        case CalendarUnit::YearForWeekOfYear:
            return c.yearForWeekOfYear;
        case CalendarUnit::Nanosecond:
            break;
    }
    MURVEL_ASSERT(false, "no integer slot for this calendar unit");
}

long nanosecondsOf(Date date) {
    const double s = date.timeIntervalSince1970();
    // Taking the floor keeps the fraction positive before 1970: -0.25 s gives 0.75, so 750000000.
    // The remainder turns a fraction that rounds up to a full 1000000000 into 0.
    return static_cast<long>(std::llround((s - std::floor(s)) * 1e9)) % 1000000000L;
}

}  // namespace

std::optional<int> DateComponents::value(CalendarUnit unit) const {
    if (unit == CalendarUnit::Nanosecond)
        return nanosecond ? std::optional<int>(static_cast<int>(*nanosecond)) : std::nullopt;
    return slot(*this, unit);
}

Calendar::Calendar() : Calendar(TimeZone::current(), Locale::current()) {}

Calendar::Calendar(TimeZone zone, Locale locale) : zone_(std::move(zone)), locale_(std::move(locale)) {
    rebuild();
}

// Builds a fresh prototype and swaps it in at the end. Copies of this calendar share the old one
// through impl_, so changing it in place would change them too.
void Calendar::rebuild() {
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_shared<Impl>();
    // ICU's constructor takes ownership of the zone, hence release(). The second attempt below
    // needs a new zone object for the same reason.
    impl->prototype = std::make_unique<icu::GregorianCalendar>(icu_bridge::timeZone(zone_).release(),
                                                               icu_bridge::locale(locale_), status);
    // When ICU refuses the locale, the root locale takes its place; only a second failure trips
    // the assertion.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        impl->prototype = std::make_unique<icu::GregorianCalendar>(icu_bridge::timeZone(zone_).release(),
                                                                   icu::Locale::getRoot(), status);
    }
    MURVEL_ASSERT(U_SUCCESS(status), "cannot create an ICU Gregorian calendar");
    // Explicit choices are applied after construction because the constructor has just filled in
    // the locale's own week rules.
    if (firstWeekday_) impl->prototype->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday_));
    if (minimumDays_) impl->prototype->setMinimalDaysInFirstWeek(static_cast<uint8_t>(*minimumDays_));
    // A wall time skipped by a clock change moves to the first valid moment: 02:30 in a gap from
    // 02:00 to 03:00 becomes 03:00. Clones inherit this, and startOf() relies on it for days
    // without a midnight.
    impl->prototype->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    impl_ = std::move(impl);
}

namespace {
// Gives a private clone set to the date. ICU calendars change as they are used, so the shared
// prototype must not be set directly.
CalendarPtr at(const Calendar::Impl& impl, Date date) {
    CalendarPtr cal(impl.prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(icu_bridge::udate(date), status);
    return cal;
}

int get(icu::Calendar& cal, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    const int v = cal.get(field, status);
    return U_SUCCESS(status) ? v : 0;
}

std::optional<Date> timeOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return icu_bridge::fromUDate(ms);
}
}  // namespace

void Calendar::setTimeZone(TimeZone zone) {
    zone_ = std::move(zone);
    rebuild();
}

int Calendar::firstWeekday() const {
    return impl_->prototype->getFirstDayOfWeek();
}

void Calendar::setFirstWeekday(int weekday) {
    // A number outside 1 to 7 is ignored and the earlier setting stays.
    if (weekday < 1 || weekday > 7) return;
    firstWeekday_ = weekday;
    rebuild();
}

int Calendar::minimumDaysInFirstWeek() const {
    return impl_->prototype->getMinimalDaysInFirstWeek();
}

void Calendar::setMinimumDaysInFirstWeek(int days) {
    if (days < 1 || days > 7) return;
    minimumDays_ = days;
    rebuild();
}

int Calendar::component(CalendarUnit unit, Date date) const {
    if (unit == CalendarUnit::Nanosecond) return static_cast<int>(nanosecondsOf(date));
    auto cal = at(*impl_, date);
    for (const auto& f : kFields)
        if (f.unit == unit) return get(*cal, f.field) + f.offset;
    // Reached when the unit combines several flags, since the table is matched by equality.
    return 0;
}

DateComponents Calendar::components(Date date) const {
    auto cal = at(*impl_, date);
    DateComponents c;
    for (const auto& f : kFields) slot(c, f.unit) = get(*cal, f.field) + f.offset;
    c.nanosecond = nanosecondsOf(date);
    return c;
}

// Each fieldDifference call also moves cal forward by the amount it reports, so the next smaller
// unit measures only what is left. With Month and Hour, 1 January 10:00 to 3 March 12:00 gives 2
// months and then 50 hours.
DateComponents Calendar::components(CalendarUnit units, Date from, Date to) const {
    auto cal = at(*impl_, from);
    const UDate target = icu_bridge::udate(to);
    DateComponents c;
    for (const auto& f : kFields) {
        // These two name a position rather than a length of time, so their slots stay empty even
        // when requested.
        if (!hasUnit(units, f.unit) || f.unit == CalendarUnit::Weekday ||
            f.unit == CalendarUnit::YearForWeekOfYear)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const int n = cal->fieldDifference(target, f.field, status);
        slot(c, f.unit) = U_SUCCESS(status) ? n : 0;
    }
    if (hasUnit(units, CalendarUnit::Nanosecond)) {
        UErrorCode status = U_ZERO_ERROR;
        const UDate reached = cal->getTime(status);
        // The loop has left cal at the last point reached. The rest is in milliseconds, so 2.5
        // becomes 2500000 nanoseconds.
        c.nanosecond = static_cast<long>(std::llround((target - reached) * 1e6));
    }
    return c;
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
    CalendarPtr cal(impl_->prototype->clone());
    // Removes the current time that the prototype carries, so fields left out below do not leak in
    // from it.
    cal->clear();
    cal->set(UCAL_ERA, c.era.value_or(1));
    if (c.year)
        cal->set(UCAL_YEAR, *c.year);
    else if (c.yearForWeekOfYear)
        cal->set(UCAL_YEAR_WOY, *c.yearForWeekOfYear);
    else
        cal->set(UCAL_YEAR, 1);
    if (c.month) cal->set(UCAL_MONTH, *c.month - 1);
    if (c.day) cal->set(UCAL_DATE, *c.day);
    // ICU settles conflicting fields in favour of those set most recently, so moving these calls
    // above month and day can change the result.
    if (c.weekOfYear) cal->set(UCAL_WEEK_OF_YEAR, *c.weekOfYear);
    if (c.weekOfMonth) cal->set(UCAL_WEEK_OF_MONTH, *c.weekOfMonth);
    if (c.weekday) cal->set(UCAL_DAY_OF_WEEK, *c.weekday);
    cal->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    cal->set(UCAL_MINUTE, c.minute.value_or(0));
    cal->set(UCAL_SECOND, c.second.value_or(0));
    const long nanos = c.nanosecond.value_or(0);
    // ICU's field holds whole milliseconds only. Of 123456789 ns, 123 ms go here and the other
    // 456789 ns are added as seconds after the date is resolved.
    cal->set(UCAL_MILLISECOND, static_cast<int>(nanos / 1000000));
    auto result = timeOf(*cal);
    if (result) *result = result->addingTimeInterval(static_cast<double>(nanos % 1000000) / 1e9);
    return result;
}

std::optional<Date> Calendar::dateByAdding(const DateComponents& amounts, Date date) const {
    auto cal = at(*impl_, date);
    // The order matters because adding a month clamps the day: 30 January 2023 plus a month and a
    // day goes to 28 February, then 1 March. Adding the day first would end on 28 February.
    for (const auto& f : kFields) {
        if (f.unit == CalendarUnit::Weekday || f.unit == CalendarUnit::YearForWeekOfYear) continue;
        const auto& amount = amounts.value(f.unit);
        if (!amount || *amount == 0) continue;
        UErrorCode status = U_ZERO_ERROR;
        cal->add(f.field, *amount, status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    auto result = timeOf(*cal);
    if (result && amounts.nanosecond)
        *result = result->addingTimeInterval(static_cast<double>(*amounts.nanosecond) / 1e9);
    return result;
}

Date Calendar::dateByAdding(CalendarUnit unit, int amount, Date date) const {
    DateComponents amounts;
    if (unit == CalendarUnit::Nanosecond)
        amounts.nanosecond = amount;
    else
        slot(amounts, unit) = amount;
    // If ICU cannot do the addition, the date comes back unchanged.
    return dateByAdding(amounts, date).value_or(date);
}

Date Calendar::startOf(CalendarUnit unit, Date date) const {
    auto cal = at(*impl_, date);
    // Zeroes the given field and all smaller ones: starting at UCAL_MINUTE, 14:35:20.5 becomes
    // 14:00:00.
    const auto clearFrom = [&](UCalendarDateFields first) {
        const UCalendarDateFields order[] = {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND};
        bool on = false;
        for (auto f : order) {
            on = on || f == first;
            if (on) cal->set(f, 0);
        }
    };
    // Larger units fall through to the smaller ones, so a year resets its month, then the day,
    // then the time.
    switch (unit) {
        case CalendarUnit::Era:
            cal->set(UCAL_YEAR, 1);
            [[fallthrough]];
        case CalendarUnit::Year:
        case CalendarUnit::YearForWeekOfYear:
            cal->set(UCAL_MONTH, 0);
            [[fallthrough]];
        case CalendarUnit::Month:
            cal->set(UCAL_DATE, 1);
            clearFrom(UCAL_HOUR_OF_DAY);
            break;
        case CalendarUnit::WeekOfYear:
        case CalendarUnit::WeekOfMonth:
        case CalendarUnit::Weekday: {
            // Days since the week began; adding 7 keeps the value from going negative. With Monday
            // (2) first, Sunday (1) gives (1 - 2 + 7) % 7 = 6 and Wednesday (4) gives 2.
            const int back = (get(*cal, UCAL_DAY_OF_WEEK) - cal->getFirstDayOfWeek() + 7) % 7;
            UErrorCode status = U_ZERO_ERROR;
            cal->add(UCAL_DATE, -back, status);
            clearFrom(UCAL_HOUR_OF_DAY);
            break;
        }
        case CalendarUnit::Day:
            clearFrom(UCAL_HOUR_OF_DAY);
            break;
        case CalendarUnit::Hour:
            clearFrom(UCAL_MINUTE);
            break;
        case CalendarUnit::Minute:
            clearFrom(UCAL_SECOND);
            break;
        case CalendarUnit::Second:
            clearFrom(UCAL_MILLISECOND);
            break;
        case CalendarUnit::Nanosecond:
            return date;
    }
    return timeOf(*cal).value_or(date);
}

// Comparing starts takes the larger units into account as well: 5 March and 5 April are not the
// same day.
bool Calendar::isDate(Date a, Date b, CalendarUnit granularity) const {
    return startOf(granularity, a) == startOf(granularity, b);
}

}  // namespace base
