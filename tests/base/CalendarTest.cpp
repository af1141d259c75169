/*
 * Checks dates, time zones and calendar arithmetic against fixed instants, written as seconds
 * since 1970 so that results can be compared exactly. A calendar combines a zone, which decides
 * where days begin, with a locale, which decides how weeks are counted. The cases therefore pair
 * UTC with zones that change their clocks, and US with Swedish week rules. The clock and the
 * current zone are shared by the process, so tests that replace them put them back.
 */
#include "base/Calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/ManualClockFixture.h"

using namespace base;

namespace {
// Looks up a zone and reports an unknown name as a test failure, then carries on with UTC. ASSERT
// cannot be used here, because it returns without a value.
TimeZone zone(const char* name) {
    auto z = TimeZone::named(name);
    EXPECT_TRUE(z) << name;
    return z ? *z : TimeZone::utc();
}
const Date kMay1 = Date(1714552215.25);  // 2024-05-01T08:30:15.250Z, a Wednesday
}  // namespace

TEST(DateTest, NowFollowsTheProcessClock) {
    {
        // While this scope lives the clock stands still, so the differences below are exact; the
        // fraction .25 has an exact binary form too. After the closing brace now() is real time
        // again, later than May 2024.
        support::ManualClockScope clock(1714552215.25);
        EXPECT_EQ(Date::now(), kMay1);
        EXPECT_EQ(kMay1.addingTimeInterval(60).timeIntervalSinceNow(), 60.0);
        clock.advance(5);
        EXPECT_EQ(Date::now(), kMay1 + 5);
    }
    EXPECT_LT(kMay1, Date::now());
    EXPECT_EQ(Date(10) - Date(4), 6.0);
    EXPECT_LT(Date::distantPast(), Date(0));
    // The description drops the quarter second, and an instant before 1970 still gives a proper
    // time of day.
    EXPECT_EQ(kMay1.description(), "2024-05-01 08:30:15 +0000");
    EXPECT_EQ(Date(-1).description(), "1969-12-31 23:59:59 +0000");
}

TEST(TimeZoneTest, OffsetsAcrossDaylightSaving) {
    const TimeZone stockholm = zone("Europe/Stockholm");
    EXPECT_EQ(stockholm.secondsFromGMT(Date(1705309200)), 3600);  // January
    EXPECT_FALSE(stockholm.isDaylightSavingTime(Date(1705309200)));
    EXPECT_EQ(stockholm.secondsFromGMT(kMay1), 7200);
    EXPECT_TRUE(stockholm.isDaylightSavingTime(kMay1));
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(kMay1), 0);
    EXPECT_EQ(zone("America/New_York").secondsFromGMT(kMay1), -4 * 3600);

    const TimeZone india = TimeZone::forSecondsFromGMT(5 * 3600 + 1800);
    EXPECT_EQ(india.name(), "GMT+05:30");
    EXPECT_EQ(india.secondsFromGMT(kMay1), 19800);
    EXPECT_EQ(TimeZone::forSecondsFromGMT(-3600).secondsFromGMT(kMay1), -3600);

    // Unknown and empty names give no zone at all rather than a default.
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
}

// Offsets come from the stretch between two transitions that the thread met last: walking forwards and
// backwards over a transition, and switching zones in between, every instant still gets its own offset.
TEST(TimeZoneTest, OffsetsStayRightAcrossTransitionsInEitherDirection) {
    struct Case {
        const char* zone;
        double transition;  // seconds since 1970
        // Offsets in seconds east of GMT; the instant of the transition itself already has the
        // later one.
        int before, after;
    };
    const Case cases[] = {
        {"Europe/Stockholm", 1711846800, 3600, 7200},            // 2024-03-31 01:00Z, into summer time
        {"Europe/Stockholm", 1729990800, 7200, 3600},            // 2024-10-27 01:00Z, out of it
        {"America/New_York", 1710054000, -5 * 3600, -4 * 3600},  // 2024-03-10 07:00Z
        {"Australia/Sydney", 1712419200, 11 * 3600, 10 * 3600},  // 2024-04-06 16:00Z, out of summer time
        {"Asia/Kolkata", 1711846800, 19800, 19800},              // no daylight saving
        {"GMT-03:30", 1711846800, -12600, -12600},
        {"UTC", 1711846800, 0, 0},
    };
    const TimeZone other = zone("Asia/Tokyo");
    for (const auto& c : cases) {
        const TimeZone z = zone(c.zone);
        std::vector<double> steps;
        for (double d = -7200; d <= 7200; d += 900) steps.push_back(d);
        // Adds points a millisecond either side of the change, which a double still tells apart at
        // this size, and points 20 days away, far from the quarter-hour steps.
        for (double d : {-1.0, -0.001, 0.0, 0.001, 1.0, -86400.0 * 20, 86400.0 * 20}) steps.push_back(d);
        std::sort(steps.begin(), steps.end());
        auto expect = [&](double step) {
            const Date at(c.transition + step);
            EXPECT_EQ(z.secondsFromGMT(at), step < 0 ? c.before : c.after) << c.zone << " at " << step;
        };
        for (double step : steps) expect(step);
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) expect(*step);
        // Asking Tokyo about the same instant before each step makes the thread switch zones
        // between any two lookups.
        for (double step : steps) {
            EXPECT_EQ(other.secondsFromGMT(Date(c.transition + step)), 9 * 3600);
            expect(step);
        }
    }
    const TimeZone stockholm = zone("Europe/Stockholm");
    EXPECT_FALSE(stockholm.isDaylightSavingTime(Date(1711846799)));
    EXPECT_TRUE(stockholm.isDaylightSavingTime(Date(1711846800)));
    EXPECT_EQ(stockholm, zone("Europe/Stockholm"));
    // Both places keep the same central European time, yet the zones differ: equality is not a
    // matter of equal offsets.
    EXPECT_NE(stockholm, zone("Europe/Oslo"));
}

TEST(TimeZoneTest, CurrentCanBeReplaced) {
    // A calendar built without a zone takes the current one: 08:30Z plus nine hours is 17:30 in
    // Tokyo, hence hour 17.
    TimeZone::setCurrent(zone("Asia/Tokyo"));
    EXPECT_EQ(TimeZone::current().name(), "Asia/Tokyo");
    EXPECT_EQ(Calendar().component(CalendarUnit::Hour, kMay1), 17);
    // Clearing the replacement keeps Tokyo from leaking into later tests.
    TimeZone::setCurrent(std::nullopt);
    EXPECT_FALSE(TimeZone::current().name().empty());
}

TEST(CalendarTest, ComponentsInZones) {
    const Calendar utc(TimeZone::utc(), Locale("en_US"));
    const DateComponents c = utc.components(kMay1);
    EXPECT_EQ(c.era, 1);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 5);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 8);
    EXPECT_EQ(c.minute, 30);
    EXPECT_EQ(c.second, 15);
    EXPECT_EQ(c.nanosecond, 250000000L);
    // Weekdays count from Sunday as 1, so Wednesday is 4.
    EXPECT_EQ(c.weekday, 4);
    EXPECT_EQ(utc.component(CalendarUnit::Hour, kMay1), 8);

    const Calendar stockholm(zone("Europe/Stockholm"), Locale("sv_SE"));
    EXPECT_EQ(stockholm.component(CalendarUnit::Hour, kMay1), 10);
    // 2024-12-31T23:30Z is already New Year's Day in Stockholm.
    const DateComponents ny = stockholm.components(Date(1735687800));
    EXPECT_EQ(ny.year, 2025);
    EXPECT_EQ(ny.month, 1);
    EXPECT_EQ(ny.day, 1);
    EXPECT_EQ(ny.hour, 0);
    EXPECT_EQ(ny.weekday, 4);

    // Weeks follow the locale: Monday and ISO weeks in Sweden, so 30 December 2024 is week 1 of 2025.
    EXPECT_EQ(stockholm.firstWeekday(), 2);
    const DateComponents iso = stockholm.components(Date(1735516800));
    // ISO week 1 is the week holding the year's first Thursday, here 2 January 2025. The Monday
    // before it belongs to that week, so the week's year is 2025 while the date's year is still
    // 2024.
    EXPECT_EQ(iso.weekOfYear, 1);
    EXPECT_EQ(iso.yearForWeekOfYear, 2025);
    EXPECT_EQ(utc.firstWeekday(), 1);
}

TEST(CalendarTest, StartsOfPeriods) {
    const Date may15(1715767200);  // 2024-05-15T10:00Z, a Wednesday
    const Calendar us(TimeZone::utc(), Locale("en_US"));
    EXPECT_EQ(us.startOf(CalendarUnit::Day, may15), Date(1715731200));
    EXPECT_EQ(us.startOf(CalendarUnit::Month, may15), Date(1714521600));
    EXPECT_EQ(us.startOf(CalendarUnit::Year, may15), Date(1704067200));
    EXPECT_EQ(us.startOf(CalendarUnit::WeekOfYear, may15), Date(1715472000));  // Sunday 12 May
    // 1234.5 seconds past ten is about 10:20, which goes back to ten o'clock, fraction included.
    EXPECT_EQ(us.startOf(CalendarUnit::Hour, Date(1715767200 + 1234.5)), may15);
    Calendar monday = us;
    // Changing the first weekday alone moves the start of the same week from Sunday to Monday, one
    // day later.
    monday.setFirstWeekday(2);
    EXPECT_EQ(monday.startOf(CalendarUnit::WeekOfYear, may15), Date(1715558400));  // Monday 13 May

    // Stockholm's local midnight is 22:00 or 23:00 UTC; the day clocks go forward has 23 hours.
    const Calendar stockholm(zone("Europe/Stockholm"), Locale("sv_SE"));
    const Date mar31 = stockholm.startOfDay(Date(1711879200));  // 2024-03-31T10:00Z
    EXPECT_EQ(mar31, Date(1711839600));                         // 2024-03-30T23:00Z
    // 1 April starts at 22:00Z and 31 March at 23:00Z the evening before, which leaves 23 hours.
    EXPECT_EQ(stockholm.startOfDay(Date(1711965600)) - mar31, 23 * 3600.0);
    // Chile moves its clocks at midnight: 8 September 2024 starts at 01:00 local (04:00Z).
    const Calendar santiago(zone("America/Santiago"), Locale("es_CL"));
    // Local midnight does not exist on that day, so the start is the first instant that does.
    EXPECT_EQ(santiago.startOfDay(Date(1725807600)), Date(1725768000));

    // The instants are 22:30Z and 21:00Z on 1 May: one day in UTC, but in Stockholm the first
    // already falls on 2 May.
    EXPECT_TRUE(us.isDateInSameDay(Date(1714602600), Date(1714597200)));
    EXPECT_FALSE(stockholm.isDateInSameDay(Date(1714602600), Date(1714597200)));  // 00:30 vs 23:00 local
}

TEST(CalendarTest, ArithmeticAndDifferences) {
    const Calendar utc(TimeZone::utc(), Locale("en_US"));
    const Date jan31(1706659200);                                                            // 2024-01-31
    // February has no 31st, so the day is cut back to the month's last one instead of spilling
    // into March; the leap day plus a year is treated alike.
    EXPECT_EQ(utc.dateByAdding(CalendarUnit::Month, 1, jan31), Date(1709164800));            // 2024-02-29
    EXPECT_EQ(utc.dateByAdding(CalendarUnit::Year, 1, Date(1709164800)), Date(1740700800));  // 2025-02-28
    EXPECT_EQ(utc.dateByAdding(CalendarUnit::Day, -1, jan31), Date(1706572800));
    DateComponents mixed;
    mixed.day = 1;
    mixed.hour = 2;
    mixed.nanosecond = 500000000;
    // The fields that are set add up: one day, two hours and half a second make 93600.5 seconds.
    EXPECT_EQ(utc.dateByAdding(mixed, jan31), Date(1706659200 + 86400 + 7200 + 0.5));

    // A day added across the spring change keeps the wall-clock time: 23 hours pass.
    const Calendar stockholm(zone("Europe/Stockholm"), Locale("sv_SE"));
    const Date noon30(1711796400);  // 2024-03-30 12:00 local
    EXPECT_EQ(stockholm.dateByAdding(CalendarUnit::Day, 1, noon30) - noon30, 23 * 3600.0);
    // Hours count elapsed time, so 24 of them end at 13:00 local time, an hour later on the wall
    // clock than the added day.
    EXPECT_EQ(stockholm.dateByAdding(CalendarUnit::Hour, 24, noon30) - noon30, 24 * 3600.0);

    const auto units = CalendarUnit::Day | CalendarUnit::Hour | CalendarUnit::Minute | CalendarUnit::Second;
    const Date from(1714550400), to(1714550400 + 5 * 86400 + 2 * 3600 + 30 * 60 + 15);
    // The span is split from the largest requested unit down, each taking what the larger ones
    // left. A unit that was not requested stays unset, as the year shows.
    const DateComponents diff = utc.components(units, from, to);
    EXPECT_EQ(diff.day, 5);
    EXPECT_EQ(diff.hour, 2);
    EXPECT_EQ(diff.minute, 30);
    EXPECT_EQ(diff.second, 15);
    EXPECT_FALSE(diff.year);
    const DateComponents back = utc.components(units, to, from);
    // With the dates swapped, the parts turn negative one by one.
    EXPECT_EQ(back.day, -5);
    EXPECT_EQ(back.second, -15);
    // A month after 31 January is 29 February, as above; the 28th falls short of it, so no whole
    // month has passed.
    EXPECT_EQ(utc.components(CalendarUnit::Month, jan31, Date(1709078400)).month, 0);  // 28 February
}

TEST(CalendarTest, DateFromComponents) {
    const Calendar stockholm(zone("Europe/Stockholm"), Locale("sv_SE"));
    DateComponents c;
    c.year = 2024, c.month = 7, c.day = 1, c.hour = 12;
    EXPECT_EQ(stockholm.date(c), Date(1719828000));  // 10:00Z
    // Without an hour the result is local midnight. 30 February is one day past the 29th, hence 1
    // March.
    c.month = 2, c.day = 30, c.hour = std::nullopt;  // read leniently: 1 March
    EXPECT_EQ(stockholm.date(c), Date(1709247600));  // 2024-02-29T23:00Z
    // Month 13 of 2024 rolls over into January 2025.
    c.month = 13, c.day = 1;
    EXPECT_EQ(stockholm.date(c), Date(1735686000));  // 2025-01-01 local
    DateComponents timeOnly;
    timeOnly.hour = 5;
    const auto early = Calendar(TimeZone::utc(), Locale("en_US")).date(timeOnly);
    ASSERT_TRUE(early);
    // A year that was not given is read as year 1.
    EXPECT_EQ(Calendar(TimeZone::utc(), Locale("en_US")).components(*early).year, 1);
}
