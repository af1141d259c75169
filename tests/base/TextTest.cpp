/*
 * Checks the free text functions: UTF-8 and UTF-16 conversion, repair, slicing, case mapping,
 * trimming, splitting and percent encoding. Text is held as UTF-8 bytes while lengths and slice
 * positions count UTF-16 units, so many tests use kMixed, whose characters differ in size between
 * the two encodings. Tables of cases are used where one rule has many inputs.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

using namespace base;

namespace {
// "a", e-acute (2 bytes), euro (3 bytes), G clef U+1D11E (4 bytes, a surrogate pair in UTF-16), "z".
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9Ez";
const std::string kClef = "\xF0\x9D\x84\x9E";
const std::string kFFFD = "\xEF\xBF\xBD";
}  // namespace

TEST(TextTest, Utf16LengthAndConversions) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length(kMixed), 6u);
    EXPECT_EQ(utf8ToUtf16(kMixed), u"a\u00E9\u20AC\U0001D11Ez");
    EXPECT_EQ(utf16ToUtf8(u"a\u00E9\u20AC\U0001D11Ez"), kMixed);
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD834)) + u"x"), kFFFD + "x");
}

TEST(TextTest, InvalidUtf8IsReplacedPerMaximalSubpart) {
    struct Case {
        std::string input, repaired;
        std::size_t units;
    };
    // A sequence that is valid so far but cut short counts as one error, while bytes that cannot
    // start or continue a sequence are replaced one by one. So E2 82 gives one U+FFFD, but ED A0
    // 80 gives three, because A0 may not follow ED.
    const Case cases[] = {
        {"ok", "ok", 2},
        {"a\xFF"
         "b",
         "a" + kFFFD + "b", 3},
        {"\xC3", kFFFD, 1},      // truncated two-byte sequence
        {"\xE2\x82", kFFFD, 1},  // truncated three-byte sequence: one replacement
        {"\xE2\x82x", kFFFD + "x", 2},
        {"\xC0\xAF", kFFFD + kFFFD, 2},                          // overlong "/"
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, 3},              // encoded surrogate
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD, 4},  // above U+10FFFF
        {kFFFD, kFFFD, 1},                                       // a real replacement character is valid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(isValidUTF8(c.input), c.input == c.repaired);
        EXPECT_EQ(repairUTF8(c.input), c.repaired);
        EXPECT_EQ(utf16Length(c.input), c.units);
        // The detour through UTF-16 must repair the input exactly as repairUTF8 does.
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.input)), c.repaired);
    }
}

TEST(TextTest, Utf16SubstringNeverSplitsAPair) {
    // The characters of kMixed start at units 0, 1, 2, 3 and 5, and at bytes 0, 1, 3, 6 and 10.
    EXPECT_EQ(utf16Substring(kMixed, 0, 3), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf16Substring(kMixed, 3, 2), kClef);
    EXPECT_EQ(utf16Substring(kMixed, 3), kClef + "z");
    EXPECT_EQ(utf16Substring(kMixed, 5, 100), "z");
    EXPECT_EQ(utf16Substring(kMixed, 9, 1), "");
    // A cut inside the pair moves back to the start of the character.
    EXPECT_EQ(utf16Substring(kMixed, 0, 4), "a\xC3\xA9\xE2\x82\xAC");
    // Start 4 is inside the pair and moves back to 3, while end 4+2 = 6 is the end of the text, so
    // both characters come out.
    EXPECT_EQ(utf16Substring(kMixed, 4, 2), kClef + "z");
    EXPECT_EQ(utf16Substring(kMixed, 3, 1),
              "");  // ends inside the pair: the character goes to the next slice
    // One unit was asked for and two are returned, so a slice can be longer than its requested
    // length.
    EXPECT_EQ(utf16Substring(kMixed, 4, 1), kClef);
    // Consecutive slices cover the text exactly once, whatever the slice size.
    for (std::size_t n = 1; n <= 7; ++n) {
        std::string joined;
        // This works because start and end are rounded back by the same rule, so one slice ends
        // where the next begins. With n = 1 the slice from 3 is empty and the slice from 4 yields
        // the clef.
        for (std::size_t from = 0; from < utf16Length(kMixed); from += n)
            joined += utf16Substring(kMixed, from, n);
        EXPECT_EQ(joined, kMixed) << n;
    }
    EXPECT_EQ(utf8OffsetFromUtf16(kMixed, 3), 6u);
    EXPECT_EQ(utf8OffsetFromUtf16(kMixed, 4), 6u);
    EXPECT_EQ(utf8OffsetFromUtf16(kMixed, 5), 10u);
    EXPECT_EQ(utf16OffsetFromUtf8(kMixed, 10), 5u);
}

TEST(TextTest, CaseMappingAndComparison) {
    // The last letter becomes "i" plus a combining dot, so a mapped text can have more bytes than
    // its source.
    EXPECT_EQ(toLower("ÅÄÖ Straße İ"), "åäö straße i\xCC\x87");
    EXPECT_EQ(toUpper("straße ǆ"), "STRASSE Ǆ");
    EXPECT_EQ(toLower("TITLE"), "title");  // the same in every locale (no Turkish dotless i)
    EXPECT_TRUE(equalsCaseInsensitive("Message", "mESSAGE"));
    // Case folding turns ß into "ss", so texts of 7 and 6 characters are equal; comparing
    // character counts first would break this.
    EXPECT_TRUE(equalsCaseInsensitive("STRASSE", "straße"));
    EXPECT_FALSE(equalsCaseInsensitive("event", "events"));
    EXPECT_LT(compareCaseInsensitive("apple", "Banana"), 0);
    EXPECT_GT(compareCaseInsensitive("Zebra", "apple"), 0);
    EXPECT_EQ(compareCaseInsensitive("Media", "MEDIA"), 0);
    EXPECT_TRUE(hasPrefixCaseInsensitive("From: +46 8", "from:"));
    EXPECT_FALSE(hasPrefixCaseInsensitive("to: 12", "from:"));
}

TEST(TextTest, Trimming) {
    EXPECT_EQ(trim("  \t\r\n hello world \n\t"), "hello world");
    EXPECT_EQ(trim("\xC2\xA0\xE2\x80\xA8x\xE3\x80\x80"),
              "x");  // no-break space, line separator, ideographic space
    EXPECT_EQ(trim(" \n "), "");
    EXPECT_EQ(trim("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(trimCharacters(" \t a b\t ", " \t"), "a b");
    // The newline is not in the given set, so trimming stops at once and the spaces behind it
    // stay.
    EXPECT_EQ(trimCharacters("\n a \n", " \t"), "\n a \n");
}

TEST(TextTest, SplitJoinReplace) {
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(split("a::b::", "::"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join({}, ", "), "");
    // The replacement itself contains "]]>", so inserted text must not be searched again.
    EXPECT_EQ(replaceAll("a]]>b]]>", "]]>", "]]]]><![CDATA[>"), "a]]]]><![CDATA[>b]]]]><![CDATA[>");
    // Matches are taken from the left without overlap: the first two letters become "b" and the
    // third stays.
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(TextTest, PercentEncoding) {
    const AsciiSet component = AsciiSet::alphanumerics().plus("!$()*-.@_");
    EXPECT_EQ(percentEncode("https://a.b/c d+e=f", component), "https%3A%2F%2Fa.b%2Fc%20d%2Be%3Df");
    EXPECT_EQ(percentEncode("caf\xC3\xA9", component), "caf%C3%A9");
    // Unlike the component set above, this one lets "/" through.
    EXPECT_EQ(percentEncode("a b/c", AsciiSet::urlPathAllowed()), "a%20b/c");

    struct Case {
        const char* text;
        // Empty optional for a malformed escape or for decoded bytes that are not UTF-8. A "+"
        // stays a plus and does not become a space.
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"caf%C3%A9", std::string("caf\xC3\xA9")},
        {"a%2fb%2Fc", std::string("a/b/c")},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},  // not UTF-8
        {"plain+text", std::string("plain+text")},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text), c.decoded) << c.text;
    // The byte variant accepts output that is not UTF-8. The explicit length 2 is needed because
    // the expected string contains a NUL.
    EXPECT_EQ(percentDecodeBytes("%FF%00"), std::string("\xFF\0", 2));
}
