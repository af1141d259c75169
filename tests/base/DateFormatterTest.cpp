/*
 * Checks turning dates into text and back, by fixed patterns, by locale styles and by templates,
 * and then the text of date intervals. Expected strings are exact, so they follow the locale data
 * that ICU supplies. Nearly all formatters get an explicit locale and zone, which keeps the
 * results independent of the machine. One test changes the process-wide current zone and has to
 * put it back.
 */
#include "base/DateFormatter.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/DateIntervalFormatter.h"

using namespace base;

namespace {
// A quarter second is exact in binary, so a trip through text with milliseconds can be compared
// with plain equality.
const Date kMayMorning = Date(1714552215.25);  // 2024-05-01T08:30:15.250Z
const char* kJsonFormat = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
// ICU writes a narrow no-break space before AM/PM and thin spaces around the en dash of intervals.
const std::string kNnbsp = "\xE2\x80\xAF";
const std::string kDash = "\xE2\x80\x89\xE2\x80\x93\xE2\x80\x89";
// An unknown zone name gives UTC, so missing zone data shows up as a wrong time in the comparison:
// the autumn check below would read 00:30 where 02:30 is expected.
TimeZone namedZone(const char* name) {
    return TimeZone::named(name).value_or(TimeZone::utc());
}
}  // namespace

TEST(DateFormatterTest, FixedFormatsInUtc) {
    const DateFormatter json(kJsonFormat, Locale::posix(), TimeZone::utc());
    EXPECT_EQ(json.string(kMayMorning), "2024-05-01T08:30:15.250Z");
    EXPECT_EQ(json.date("2024-05-01T08:30:15.250Z"), kMayMorning);
    // Same text whatever the device's zone.
    TimeZone::setCurrent(namedZone("Pacific/Auckland"));
    EXPECT_EQ(DateFormatter(kJsonFormat, Locale::posix(), TimeZone::utc()).string(kMayMorning),
              "2024-05-01T08:30:15.250Z");
    // The current zone is shared by the whole process; left in place, it would carry over into
    // later tests.
    TimeZone::setCurrent(std::nullopt);

    // Letters are pattern symbols unless quoted, so the fixed parts of the file name stand in
    // single quotes.
    const DateFormatter file("'vellolog-'yyyyMMdd'.log'", Locale::posix(), TimeZone::utc());
    EXPECT_EQ(file.string(Date(1714607999)), "vellolog-20240501.log");  // 23:59:59Z
    // One second later is midnight UTC, and the name moves to the next day.
    EXPECT_EQ(file.string(Date(1714608000)), "vellolog-20240502.log");
    // The pattern has no time fields, so parsing gives the start of that day in the formatter's
    // zone.
    EXPECT_EQ(file.date("vellolog-20240430.log"), Date(1714435200));
    EXPECT_EQ(DateFormatter("yyyy-MM-dd'T'HH:mm:ss'Z'", Locale::posix(), TimeZone::utc()).string(kMayMorning),
              "2024-05-01T08:30:15Z");
}

TEST(DateFormatterTest, ZonesAndDaylightSaving) {
    const DateFormatter local("yyyy-MM-dd HH:mm:ss zzz", Locale::posix(), namedZone("Europe/Stockholm"));
    // The offset is chosen by the date being formatted: 09:00Z in January becomes 10:00 at +1, and
    // 08:30Z in May becomes 10:30 at +2.
    EXPECT_EQ(local.string(Date(1705309200)), "2024-01-15 10:00:00 GMT+1");
    EXPECT_EQ(local.string(kMayMorning), "2024-05-01 10:30:15 GMT+2");
    // The hour repeated when clocks go back: two instants, one wall-clock text.
    const DateFormatter hm("HH:mm", Locale::posix(), namedZone("Europe/Stockholm"));
    // The first instant is 00:30Z at +2, the second 01:30Z at +1.
    EXPECT_EQ(hm.string(Date(1729989000)), "02:30");
    EXPECT_EQ(hm.string(Date(1729992600)), "02:30");
    const DateFormatter day("yyyy-MM-dd", Locale::posix(), namedZone("America/New_York"));
    EXPECT_EQ(day.string(Date(1714608000)), "2024-05-01");  // midnight UTC is still the evening before
    EXPECT_EQ(day.date("2024-05-01"), Date(1714536000));    // local midnight, 04:00Z
}

TEST(DateFormatterTest, ParseFailures) {
    const DateFormatter json(kJsonFormat, Locale::posix(), TimeZone::utc());
    // Parsing must use up the whole text and must not roll over: trailing "junk" fails, and
    // February 30 is refused rather than read as March 1.
    for (const char* bad : {"", "2024-05-01", "2024-05-01T08:30:15.250Zjunk", "2024-13-01T08:30:15.250Z",
                            "2024-02-30T00:00:00.000Z", "garbage", "2024-05-01 08:30:15.250Z"}) {
        EXPECT_FALSE(json.date(bad)) << bad;
    }
    // A wall-clock time skipped by the spring change does not exist.
    EXPECT_FALSE(DateFormatter("yyyy-MM-dd HH:mm", Locale::posix(), namedZone("Europe/Stockholm"))
                     .date("2024-03-31 02:30"));
    EXPECT_FALSE(DateFormatter().date("2024"));  // no format
    EXPECT_EQ(DateFormatter().string(kMayMorning), "");
}

TEST(DateFormatterTest, StylesTemplatesAndNames) {
    const Locale us("en_US");
    EXPECT_EQ(DateFormatter(DateStyle::Medium, DateStyle::None, us, TimeZone::utc()).string(kMayMorning),
              "May 1, 2024");
    EXPECT_EQ(DateFormatter(DateStyle::Medium, DateStyle::Short, us, TimeZone::utc()).string(kMayMorning),
              "May 1, 2024, 8:30" + kNnbsp + "AM");
    EXPECT_EQ(DateFormatter(DateStyle::Long, DateStyle::Short, Locale("sv_SE"), namedZone("Europe/Stockholm"))
                  .string(kMayMorning),
              "1 maj 2024 kl. 10:30");
    EXPECT_EQ(DateFormatter(DateStyle::None, DateStyle::None, us).string(kMayMorning), "");
    // A style is resolved to a locale pattern, which can be read back.
    EXPECT_EQ(DateFormatter(DateStyle::Medium, DateStyle::None, us).dateFormat(), "MMM d, y");

    // A template names the wanted fields only; the locale decides their order and punctuation, so
    // "yyyyMMM" comes out as "MMM yyyy".
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("yyyyMMM", us), "MMM yyyy");
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("eeeedMMMyyyy", us), "EEEE, MMM d, yyyy");
    DateFormatter templated;
    templated.setLocale(us);
    templated.setTimeZone(TimeZone::utc());
    templated.setLocalizedDateFormatFromTemplate("eeeedMMMyyyy");
    EXPECT_EQ(templated.string(kMayMorning), "Wednesday, May 1, 2024");

    EXPECT_EQ(DateFormatter::monthSymbols(us).size(), 12u);
    EXPECT_EQ(DateFormatter::monthSymbols(us).front(), "January");
    // The lists count from zero, so index 4 is the fifth month.
    EXPECT_EQ(DateFormatter::shortMonthSymbols(us)[4], "May");
    // The week starts with Sunday in this list.
    EXPECT_EQ(DateFormatter::weekdaySymbols(us),
              (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                        "Saturday"}));
    EXPECT_EQ(DateFormatter::monthSymbols(Locale("sv_SE")).front(), "januari");
}

TEST(DateIntervalFormatterTest, StylesAndTemplates) {
    DateIntervalFormatter day;
    day.setLocale(Locale("en_US"));
    day.setTimeZone(TimeZone::utc());
    EXPECT_EQ(day.string(Date(1714521600), Date(1714694400)), "");  // nothing set yet
    day.setDateStyle(DateStyle::Medium);
    const Date may1(1714521600);
    // Parts shared by both ends are written once: two days later repeats neither month nor year,
    // 40 days later repeats the month name but not the year, and 400 days later writes both dates
    // in full.
    EXPECT_EQ(day.string(may1, may1 + 2 * 86400), "May 1" + kDash + "3, 2024");
    EXPECT_EQ(day.string(may1, may1 + 40 * 86400), "May 1" + kDash + "Jun 10, 2024");
    EXPECT_EQ(day.string(may1, may1 + 400 * 86400), "May 1, 2024" + kDash + "Jun 5, 2025");

    DateIntervalFormatter hour;
    hour.setLocale(Locale("en_US"));
    hour.setTimeZone(TimeZone::utc());
    hour.setDateStyle(DateStyle::Medium);
    hour.setTimeStyle(DateStyle::Short);
    const Date eight(1714550400);
    // 9000 seconds are two and a half hours. Both ends fall before noon, so AM appears once.
    EXPECT_EQ(hour.string(eight, eight + 9000), "May 1, 2024, 8:00" + kDash + "10:30" + kNnbsp + "AM");
    hour.setTimeZone(namedZone("Asia/Tokyo"));
    // A new zone applies to a formatter that has already been used: 08:00Z is 17:00 in Tokyo.
    EXPECT_EQ(hour.string(eight, eight + 9000), "May 1, 2024, 5:00" + kDash + "7:30" + kNnbsp + "PM");

    DateIntervalFormatter month;
    month.setLocale(Locale("en_US"));
    month.setTimeZone(TimeZone::utc());
    month.setDateTemplate("yyyyMMM");
    // 70 days after January 1, 2024 is March 11; the template has no day field, so only the months
    // show.
    EXPECT_EQ(month.string(Date(1704067200), Date(1704067200 + 70 * 86400)), "Jan" + kDash + "Mar 2024");
}

// One formatter shared by several threads (as the log's timestamp formatter is) gives every thread its text.
TEST(DateFormatterTest, SharedAcrossThreads) {
    const DateFormatter json(kJsonFormat, Locale::posix(), TimeZone::utc());
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Threads work on different days, so text mixed up between them would parse to
                // another date and be counted.
                const Date d(1714552215.25 + t * 86400 + i);
                if (json.date(json.string(d)) != d) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    // The threads use locals by reference, and the counters may be read only after all of them
    // have ended.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
