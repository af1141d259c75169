// Files from other programs read as their standards say: ISO 8601 times with any zone designator (vCard REV,
// GPX time), vCard names and byte-order marks, iCalendar zones and recurrences, EXIF times at their offset.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "device/CalendarStore.h"
#include "device/ContactStore.h"
#include "device/LocationManager.h"
#include "device/PhotoLibrary.h"
#include "device/StoreHelpers.h"

namespace {

using namespace device;

// Seconds since 1970 of a wall-clock time in the device's zone.
double wallClock(int year, int month, int day, int hour = 0) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    // A negative value lets mktime work out whether summer time applies; a fixed 0 would put
    // summer dates an hour off in zones that have it.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

TEST(DeviceFormatsTest, IsoTimesWithEveryZoneDesignatorInGpxAndVCard) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // 2024-05-01T00:00Z is 1714521600. Ten o'clock at -05:00 is 15:00Z, so 54000 is added, giving
    // 1714575600; at +02:00 it is 08:00Z, so 28800 is added, giving 1714550400. Surrounding white
    // space and a lower-case z are accepted. A one-digit zone hour, month 13, text after the
    // designator and a missing T make the whole value invalid.
    const std::vector<Case> cases = {
        {"2024-05-01T10:00:00-05:00", 1714575600},  // west of UTC: 15:00Z
        {"20240501T100000-0500", 1714575600},
        {"2024-05-01T10:00-05", 1714575600},
        {"2024-05-01T10:00:00+02:00", 1714550400},
        {"2024-05-01T08:30:00.5Z", 1714552200.5},
        {"20240501T083000Z", 1714552200},
        {"2024-05-01T08:30:00", 1714552200},  // no designator: UTC
        {"2024-05-01", 1714521600},
        {"\n  2024-05-01T08:30:00z \n", 1714552200},
        {"2024-05-01T10:00:00-5", std::nullopt},
        {"2024-13-01T10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00Zjunk", std::nullopt},
        {"2024-05-0110:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::parseIsoDateTime(c.text), c.seconds) << c.text;
        // A GPX point keeps its time, or is dropped without one.
        auto fixes =
            GpxLocationManager::parseTrack(std::string("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                                       "<wpt lat=\"59.5\" lon=\"18.25\"><time>") +
                                           c.text + "</time></wpt></gpx>");
        ASSERT_TRUE(fixes) << c.text;
        // A bad time drops the point but not the track, so the result is an empty list, not a
        // failure. The assertion also guards the front() call below.
        ASSERT_EQ(fixes->size(), c.seconds ? 1u : 0u) << c.text;
        if (c.seconds) {
            EXPECT_EQ(fixes->front().timestamp, *c.seconds) << c.text;
        }
        // A contact's REV, else the file's time.
        auto cards = FolderContactStore::parseCards(
            std::string("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nREV:") + c.text + "\r\nEND:VCARD\r\n", "a.vcf",
            7.0);
        ASSERT_EQ(cards.size(), 1u) << c.text;
        // The file time of 7.0 is unlike every parsed value, so the fallback shows. In the case
        // with a leading line break, the break and one space form a vCard fold, leaving REV with
        // spaces around the time that must be trimmed.
        EXPECT_EQ(cards[0].contact.modificationDate, c.seconds.value_or(7.0)) << c.text;
    }
}

TEST(DeviceFormatsTest, VCardNamesAndByteOrderMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;  // composite names, one per card
    };
    // N lists family, given, additional, prefix and suffix, while the composite name runs prefix,
    // given, additional, family, suffix. Separators must be found before escapes are undone, or
    // "Smith\; Jones" would split in two. In the last case the file holds two backslashes and then
    // a semicolon: the pair is one literal backslash, so the semicolon still separates.
    const std::vector<Case> cases = {
        {"a byte-order mark before the first card",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:First Card\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Second Card\r\nEND:VCARD\r\n",
         {"First Card", "Second Card"}},
        {"an escaped semicolon stays inside its component",
         "BEGIN:VCARD\nVERSION:4.0\nN:Smith\\; Jones;Ann;;Dr.;\nEND:VCARD\n",
         {"Dr. Ann Smith; Jones"}},
        {"an escaped comma is a comma",
         "BEGIN:VCARD\nVERSION:4.0\nN:O\\,Neil;Pat;;;\nEND:VCARD\n",
         {"Pat O,Neil"}},
        {"components hold lists at commas",
         "BEGIN:VCARD\nVERSION:4.0\nN:Stevenson;John;Philip,Paul;Dr.;Jr.,M.D.,A.C.P.\nEND:VCARD\n",
         {"Dr. John Philip Paul Stevenson Jr. M.D. A.C.P."}},
        {"a trailing backslash is kept",
         "BEGIN:VCARD\nVERSION:4.0\nN:Back\\\\;Slash;;;\nEND:VCARD\n",
         {"Slash Back\\"}},
    };
    for (const auto& c : cases) {
        auto cards = FolderContactStore::parseCards(c.text, "a.vcf", 1.0);
        std::vector<std::string> names;
        // The marker makes a card without a name show up in the comparison instead of throwing or
        // vanishing.
        for (const auto& card : cards) names.push_back(card.contact.compositeName.value_or("<none>"));
        EXPECT_EQ(names, c.names) << c.name;
    }
}

// A calendar with a zone of its own under a Windows zone name, as mail programs write it.
std::string calendar(const std::string& events) {
    // The first zone changes on the last Sundays of March and October, between +01:00 and +02:00;
    // the second stays at +05:30 all year. The events text must end with a line break, because
    // END:VCALENDAR is appended straight after it.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
           "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
           "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
           "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:Custom Half Hour\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
           "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
           events + "END:VCALENDAR\r\n";
}

TEST(DeviceFormatsTest, ICalendarZonesOfTheFileAndRecurrences) {
    constexpr double monday = 1714986000;  // 2024-05-06T09:00:00Z
    // A window from 1970 to 2100, for cases where the time itself is tested and not the selection
    // by window.
    constexpr double wide0 = 0, wide1 = 4102444800;
    struct Case {
        const char* name;
        std::string events;
        double from, to;
        std::vector<std::pair<double, double>> expected;  // start, length
    };
    // Ten o'clock in the file's European zone is 08:00Z in May and 09:00Z in January. An event
    // without an end has length 0. The narrow windows reach 100000 seconds, under 28 hours, to
    // either side of the Monday, so a weekly rule can give one instance at most and a daily rule
    // three. The daily event starts in winter at 09:00Z; adding 86400 per day would keep it there
    // in May, whereas the expected 1714982400 is 08:00Z.
    const std::vector<Case> cases = {
        {"a Windows zone name defined by the file, in summer",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=W. Europe Standard Time:20240501T100000\r\n"
         "DTEND;TZID=W. Europe Standard Time:20240501T110000\r\nEND:VEVENT\r\n",
         wide0,
         wide1,
         {{1714550400, 3600}}},
        {"the same zone in winter",
         "BEGIN:VEVENT\r\nUID:w\r\nDTSTART;TZID=W. Europe Standard Time:20240115T100000\r\nEND:VEVENT\r\n",
         wide0,
         wide1,
         {{1705309200, 0}}},
        {"a zone only the file knows",
         "BEGIN:VEVENT\r\nUID:c\r\nDTSTART;TZID=Custom Half Hour:20240501T100000\r\nEND:VEVENT\r\n",
         wide0,
         wide1,
         {{1714537800, 0}}},
        {"a zone name the file does not define, known by name",
         "BEGIN:VEVENT\r\nUID:ny\r\nDTSTART;TZID=America/New_York:20240501T100000\r\nEND:VEVENT\r\n",
         wide0,
         wide1,
         {{1714572000, 0}}},
        {"a weekly meeting begun last year gives this week's instance",
         "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART:20230102T090000Z\r\nDTEND:20230102T093000Z\r\n"
         "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nEND:VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {{monday, 1800}}},
        {"an excluded instance is left out",
         "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART:20230102T090000Z\r\nRRULE:FREQ=WEEKLY\r\n"
         "EXDATE:20240506T090000Z\r\nEND:VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {}},
        {"an instance moved by a component of its own",
         "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART:20230102T090000Z\r\nDTEND:20230102T093000Z\r\nRRULE:FREQ="
         "WEEKLY\r\n"
         "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:weekly\r\nRECURRENCE-ID:20240506T090000Z\r\n"
         "DTSTART:20240506T110000Z\r\nDTEND:20240506T120000Z\r\nEND:VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {{monday + 7200, 3600}}},
        {"a rule that has run out",
         "BEGIN:VEVENT\r\nUID:done\r\nDTSTART:20230102T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:"
         "VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {}},
        {"a daily event in the file's zone keeps its wall-clock time across summer time",
         "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART;TZID=W. Europe Standard Time:20240101T100000\r\n"
         "DTEND;TZID=W. Europe Standard Time:20240101T101500\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {{1714896000, 900}, {1714982400, 900}, {1715068800, 900}}},
        {"an extra date",
         "BEGIN:VEVENT\r\nUID:extra\r\nDTSTART:20240101T090000Z\r\nRDATE:20240506T090000Z\r\nEND:VEVENT\r\n",
         monday - 100000,
         monday + 100000,
         {{monday, 0}}},
        {"a yearly all-day event on local dates",
         "BEGIN:VEVENT\r\nUID:birthday\r\nDTSTART;VALUE=DATE:19800506\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n",
         wallClock(2024, 5, 6, 12) - 3600,
         wallClock(2024, 5, 6, 12) + 3600,
         {{wallClock(2024, 5, 6), wallClock(2024, 5, 7) - wallClock(2024, 5, 6)}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<double, double>> got;
        for (const auto& e : FolderCalendarStore::parseCalendar(calendar(c.events), c.from, c.to))
            got.emplace_back(e.startDate, e.endDate - e.startDate);
        // The comparison covers order as well as values, so instances must come out by start time,
        // and a moved instance must replace its original slot rather than join it.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(DeviceFormatsTest, RecurrencesInANamedZoneEndAtTheirUntilInstantAndCrossClockChanges) {
    struct Case {
        const char* name;
        const char* start;  // DTSTART with its zone
        const char* rule;
        std::vector<std::string> expected;  // the instances' starts in UTC
    };
    // UNTIL is an inclusive instant, not a wall-clock reading. 00:30 in Berlin on 10 January is
    // 23:30Z on the 9th, so it is still inside the first limit; comparing local digits would lose
    // it. In New York the error would go the other way: 20:00 on 27 January is 01:00Z on the 28th
    // and must be cut by 00:59:59Z. A time skipped by the clock change takes the offset from
    // before it: 02:30 at -05:00 is 07:30Z. A repeated time takes its first occurrence.
    const std::vector<Case> cases = {
        {"daily 00:30 in Berlin, UNTIL in UTC exactly the last instance",
         "TZID=Europe/Berlin:20260105T003000",
         "FREQ=DAILY;UNTIL=20260109T233000Z",
         {"2026-01-04T23:30:00Z", "2026-01-05T23:30:00Z", "2026-01-06T23:30:00Z", "2026-01-07T23:30:00Z",
          "2026-01-08T23:30:00Z", "2026-01-09T23:30:00Z"}},
        {"the same, UNTIL a second before the last instance",
         "TZID=Europe/Berlin:20260105T003000",
         "FREQ=DAILY;UNTIL=20260109T232959Z",
         {"2026-01-04T23:30:00Z", "2026-01-05T23:30:00Z", "2026-01-06T23:30:00Z", "2026-01-07T23:30:00Z",
          "2026-01-08T23:30:00Z"}},
        {"weekly 20:00 in New York, UNTIL in UTC a second before the fourth instance",
         "TZID=America/New_York:20260106T200000",
         "FREQ=WEEKLY;UNTIL=20260128T005959Z",
         {"2026-01-07T01:00:00Z", "2026-01-14T01:00:00Z", "2026-01-21T01:00:00Z"}},
        {"the same, UNTIL exactly the fourth instance",
         "TZID=America/New_York:20260106T200000",
         "FREQ=WEEKLY;UNTIL=20260128T010000Z",
         {"2026-01-07T01:00:00Z", "2026-01-14T01:00:00Z", "2026-01-21T01:00:00Z", "2026-01-28T01:00:00Z"}},
        {"02:30 in New York on the day the clocks go forward is 03:30 summer time",
         "TZID=America/New_York:20260307T023000",
         "FREQ=DAILY;COUNT=3",
         {"2026-03-07T07:30:00Z", "2026-03-08T07:30:00Z", "2026-03-09T06:30:00Z"}},
        {"01:30 in New York on the day the clocks go back is the first, in summer time",
         "TZID=America/New_York:20261031T013000",
         "FREQ=DAILY;COUNT=3",
         {"2026-10-31T05:30:00Z", "2026-11-01T05:30:00Z", "2026-11-02T06:30:00Z"}},
        {"02:30 in Berlin on the day the clocks go forward is 03:30 summer time",
         "TZID=Europe/Berlin:20260328T023000",
         "FREQ=DAILY;COUNT=3",
         {"2026-03-28T01:30:00Z", "2026-03-29T01:30:00Z", "2026-03-30T00:30:00Z"}},
        {"02:30 on the day the clocks go back, in the file's own zone for Berlin, is the first",
         "TZID=W. Europe Standard Time:20261024T023000",
         "FREQ=DAILY;COUNT=3",
         {"2026-10-24T00:30:00Z", "2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"}},
    };
    for (const auto& c : cases) {
        // The start text carries its own TZID parameter and colon, so it follows the semicolon
        // directly. No DTEND is given, as only the starts are compared.
        std::string event = std::string("BEGIN:VEVENT\r\nUID:r\r\nDTSTART;") + c.start +
                            "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n";
        std::vector<double> got, expected;
        // Goes through calendar() so that the last case finds its zone in the file; the zones in
        // the other cases are not defined there and are resolved by name.
        for (const auto& e : FolderCalendarStore::parseCalendar(calendar(event), 0, 4102444800))
            got.push_back(e.startDate);
        // value() throws on a mistyped expected time, so such a slip fails the test instead of
        // comparing nothing.
        for (const auto& time : c.expected) expected.push_back(store::parseIsoDateTime(time).value());
        EXPECT_EQ(got, expected) << c.name;
    }
}

// A JPEG whose EXIF block holds DateTimeOriginal and, when given, OffsetTimeOriginal (little-endian TIFF).
std::string jpegWithExif(const std::string& original, const std::optional<std::string>& offset) {
    // Appends the low byte first, the order that "II" announces at the start of the TIFF block.
    auto u16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8);
    };
    auto u32 = [&](std::string& out, unsigned v) { u16(out, v & 0xFFFF), u16(out, v >> 16); };
    unsigned entries = offset ? 2 : 1;
    // Offsets count from the first byte of the TIFF block. The header takes 8 bytes and IFD0 takes
    // 2 + 12 + 4 = 18, which puts the EXIF directory at 26. With two entries the strings start at
    // 26 + 2 + 24 + 4 = 56, with one at 44.
    unsigned exifIfd = 26, data = exifIfd + 2 + 12 * entries + 4;
    std::string tiff = "II*";
    // Added on its own because a string literal converted to std::string ends at its first zero
    // byte.
    tiff += '\0';
    u32(tiff, 8);
    u16(tiff, 1);  // IFD0: the pointer to the EXIF IFD
    // An entry is tag, type, count and value, 12 bytes in all. Type 4 is a 32-bit number, here the
    // offset of the next directory.
    u16(tiff, 0x8769), u16(tiff, 4), u32(tiff, 1), u32(tiff, exifIfd);
    u32(tiff, 0);
    u16(tiff, entries);
    // Type 2 is text, and the count of 20 is the 19 characters plus a closing zero. Text longer
    // than four bytes does not fit in the entry, so the entry holds its offset.
    u16(tiff, 0x9003), u16(tiff, 2), u32(tiff, 20), u32(tiff, data);
    // The commas keep all four writes under the condition; as separate statements, three of them
    // would run without an offset and break the layout. The text follows the 20 bytes of the date.
    if (offset) u16(tiff, 0x9011), u16(tiff, 2), u32(tiff, 7), u32(tiff, data + 20);
    u32(tiff, 0);
    // The date must have at least 19 characters and the offset at least 6. Longer text is cut, but
    // shorter text would no longer match the counts and offsets written above.
    tiff += original.substr(0, 19) + std::string(1, '\0');
    if (offset) tiff += offset->substr(0, 6) + std::string(1, '\0');
    // The explicit length of 6 keeps the two zero bytes that end the EXIF signature.
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    // JPEG lengths are big-endian, unlike the TIFF data, and include their own two bytes but not
    // the marker. With an offset the block is 6 + 83 = 89 bytes, so 91 is written.
    jpeg += static_cast<char>((app1.size() + 2) >> 8), jpeg += static_cast<char>((app1.size() + 2) & 0xFF);
    // The end marker follows at once: there is no image data, so the reader has to find the time
    // from the metadata alone.
    return jpeg + app1 + "\xFF\xD9";
}

TEST(DeviceFormatsTest, ExifTimesAtTheirOffset) {
    struct Case {
        std::optional<std::string> offset;
        double seconds;
    };
    // Ten o'clock at +09:00 is 01:00Z and at +05:30 is 04:30Z, so the offset is subtracted from
    // the written time.
    const std::vector<Case> cases = {
        {"-05:00", 1714575600},  // 10:00 at UTC-5 is 15:00Z
        {"+09:00", 1714525200},
        {"+05:30", 1714537800},
        {std::nullopt, wallClock(2024, 5, 1, 10)},  // no offset: the device's zone
        {"   :  ", wallClock(2024, 5, 1, 10)},      // unknown offset, as the standard writes it
    };
    for (const auto& c : cases) {
        auto exif = FolderPhotoLibrary::readExif(base::Data(jpegWithExif("2024:05:01 10:00:00", c.offset)));
        EXPECT_EQ(exif.dateTimeOriginal, c.seconds) << c.offset.value_or("none");
    }
}

}  // namespace
