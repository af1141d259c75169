/*
 * Checks printf-style formatting, extended with %@ for objects and values, by comparing whole
 * output strings. The tables pass a ready list of arguments to formatArgs, while the single checks
 * go through the variadic format. The first table and the object checks use arguments that fit
 * their conversions. The last test gives missing, surplus or mistyped ones, and each of these has
 * a fixed result too.
 */
#include "base/Format.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/Date.h"

using base::format;
using base::FormatArg;
using base::formatArgs;

namespace {
// Supplies its text through description(), and is passed to %@ both by value and through a
// shared_ptr.
struct Described {
    std::string description() const { return "<described>"; }
};
// Has only stringValue(), the other member from which %@ can get an object's text.
struct Valued {
    std::string stringValue() const { return "42"; }
};
}  // namespace

TEST(FormatTest, ConversionsTable) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    };
    const std::string url = "https://host/Vello/x";
    // The digits pin the rounding: 2.25 lies exactly between 2.2 and 2.3, and %.1f takes the even
    // digit. Under %c, 0x20AC is a code point and comes out as the three UTF-8 bytes E2 82 AC.
    const Case cases[] = {
        {"%@: %@ (%ld, %@, %.3fs)",
         {"2024-05-01T08:30:00.000Z", url, 200L, "12 kB", 0.12345},
         "2024-05-01T08:30:00.000Z: https://host/Vello/x (200, 12 kB, 0.123s)"},
        {"%@ (%lu)", {std::string("name"), std::size_t(7)}, "name (7)"},
        {"%d items", {3}, "3 items"},
        {"%i|%u|%x|%X|%o", {-5, 7u, 255, 255, 8}, "-5|7|ff|FF|10"},
        {"%lld %llu", {INT64_MIN, UINT64_MAX}, "-9223372036854775808 18446744073709551615"},
        {"[%04d-%02d-%02d %02d:%02d:%02d]", {2024, 5, 1, 8, 3, 0}, "[2024-05-01 08:03:00]"},
        {"%d:%02d", {9, 5}, "9:05"},
        {"%5.1f|%.1f|%1.5f|%f", {3.14159, 2.25, 1.0, 0.5}, "  3.1|2.2|1.00000|0.500000"},
        {"%g, %g", {52.5, 1e-7}, "52.5, 1e-07"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%.0f", {1700000000.7}, "1700000001"},
        {"100%% done", {}, "100% done"},
        {"%5s|%-5@|%.2@", {"ab", "cd", "efgh"}, "   ab|cd   |ef"},
        {"%c%c", {'o', 0x20AC}, "o\xE2\x82\xAC"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%*d|%-*d|", {4, 7, 3, 1}, "   7|1  |"},
        {"%+d % d", {5, 5}, "+5  5"},
        {"%ld bytes", {static_cast<long>(1023)}, "1023 bytes"},
        {"Backend %s has failed %ld times.\n",
         {"https://h/", 3L},
         "Backend https://h/ has failed 3 times.\n"},
        {"flags: %X", {0x40002u}, "flags: 40002"},
        {"%@ \xE2\x80\x86\xE2\x97\x8F", {"10K"}, "10K \xE2\x80\x86\xE2\x97\x8F"},
        {"%d\xC2\xB0 %d' %@", {59, 30, "N"}, "59\xC2\xB0 30' N"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatArgs(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, ObjectsAndValues) {
    EXPECT_EQ(format("%@", Described{}), "<described>");
    EXPECT_EQ(format("%@", Valued{}), "42");
    EXPECT_EQ(format("%@|%@", std::shared_ptr<Described>(), std::make_shared<Described>()),
              "(null)|<described>");
    EXPECT_EQ(format("%@ %@ %@", 7, 2.5, 0.1), "7 2.5 0.1");
    EXPECT_EQ(format("%@", static_cast<const char*>(nullptr)), "(null)");
    // A true value prints as 1, not as a word.
    EXPECT_EQ(format("%@ %@ %@", base::Value("text"), base::Value(12), base::Value(true)), "text 12 1");
    EXPECT_EQ(format("%@ %d", base::Value(), base::Value(4.0)), "(null) 4");
    EXPECT_EQ(format("from %@", base::Date(0)), "from 1970-01-01 00:00:00 +0000");
}

// A mismatch between the format and its arguments never crashes and never reads past the arguments.
TEST(FormatTest, MismatchesAreHarmless) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    };
    // Without an argument %@ and %s print (null), while %d, %f and %c print nothing. An unknown
    // conversion such as %y is copied out and uses up no argument, so the %d after it still gets
    // the 1. A negative precision from * counts as none, hence six decimals. A double too large
    // for %d stops at the largest 64-bit integer.
    const Case cases[] = {
        {"%@ and %@", {"one"}, "one and (null)"},
        {"%d/%s/%f/%c|", {}, "/(null)//|"},
        {"%d", {"12abc"}, "12"},
        {"%d", {2.9}, "2"},
        {"%f", {"1.5"}, "1.500000"},
        {"%u %lu", {-1, -1}, "4294967295 18446744073709551615"},
        {"%s", {123}, "123"},
        {"50%", {}, "50%"},
        {"%y %d", {1}, "%y 1"},
        {"%5$@|", {"a"}, "(null)|"},
        {"%.*f", {-3, 1.5}, "1.500000"},
        {"%d", {1e300}, "9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatArgs(c.format, c.args), c.expected) << c.format;
    // The width stops at 100000, and the bar after it makes 100001.
    EXPECT_EQ(format("%1000000d|", 1).size(), 100001u);  // widths are capped
    EXPECT_EQ(format("only text"), "only text");
    EXPECT_EQ(format("extra args %d", 1, 2, 3), "extra args 1");
}
