/*
 * Pins down the Regex wrapper: compile errors, captures, options, enumeration, replacement and
 * ill-formed input. A match carries its text with two parallel lists of ranges, in bytes and in
 * UTF-16 units, indexed by group with 0 for the whole match. A range is a start and a length, not
 * a start and an end.
 */
#include "base/Regex.h"

#include <gtest/gtest.h>

using base::Regex;
using Range = Regex::Range;

TEST(RegexTest, InvalidPatternsMatchNothing) {
    for (const char* bad : {"(", "[a-", "a{2,1}", "*x", "\\"}) {
        const Regex r(bad);
        EXPECT_FALSE(r.isValid()) << bad;
        EXPECT_FALSE(r.error().empty()) << bad;
        EXPECT_FALSE(r.firstMatch("anything ("));
        // With an invalid pattern replace hands the input back unchanged.
        EXPECT_EQ(r.replace("a(b", "x"), "a(b");
        EXPECT_EQ(r.numberOfCaptureGroups(), 0u);
    }
    EXPECT_TRUE(Regex("(\\*\\*)(.+?)(\\*\\*)").isValid());
}

TEST(RegexTest, CaptureRangesInBytesAndUtf16) {
    // "é" is 2 bytes / 1 unit; the clef U+1D11E is 4 bytes / 2 units.
    const std::string text = "\xC3\xA9 **b\xF0\x9D\x84\x9Eld** x";
    const Regex bold("(\\*\\*)(.+?)(\\*\\*)");
    ASSERT_EQ(bold.numberOfCaptureGroups(), 3u);
    auto m = bold.firstMatch(text);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count(), 4u);
    EXPECT_EQ(m->group(2), "b\xF0\x9D\x84\x9Eld");
    // The é takes 2 bytes and the space 1, so the match starts at byte 3 and is 2+1+4+2+2 = 11
    // long. In UTF-16 the same prefix is 2 units and the clef counts 2, giving 2+1+2+2+2 = 9.
    EXPECT_EQ(m->byteRanges[0], (Range{3, 11}));
    EXPECT_EQ(m->utf16Ranges[0], (Range{2, 9}));
    EXPECT_EQ(m->byteRanges[2], (Range{5, 7}));
    EXPECT_EQ(m->utf16Ranges[2], (Range{4, 5}));

    // A group that took no part has no range.
    auto optional = Regex("a(x)?b").firstMatch("zab");
    ASSERT_TRUE(optional);
    EXPECT_FALSE(optional->range(1).found());
    EXPECT_EQ(optional->group(1), "");
    EXPECT_EQ(optional->group(7), "");
}

TEST(RegexTest, OptionsAndEnumeration) {
    EXPECT_FALSE(Regex("hello").search("HeLLo"));
    EXPECT_TRUE(Regex("hello", Regex::CaseInsensitive).search("HeLLo"));
    EXPECT_FALSE(Regex("a.b").search("a\nb"));
    EXPECT_TRUE(Regex("a.b", Regex::DotMatchesLineSeparators).search("a\nb"));
    EXPECT_EQ(Regex("^#+ (.*)$").numberOfMatches("# one\n## two"), 0u);
    EXPECT_EQ(Regex("^#+ (.*)$", Regex::AnchorsMatchLines).numberOfMatches("# one\n## two"), 2u);
    EXPECT_TRUE(Regex("a.c", Regex::IgnoreMetacharacters).search("xa.cx"));
    EXPECT_FALSE(Regex("a.c", Regex::IgnoreMetacharacters).search("abc"));

    const auto all = Regex("\\d+").matches("a1 b22 c333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].group(), "333");
    int seen = 0;
    // Returning false ends the enumeration: the second call evaluates 2 < 2, so "3" and "4" are
    // not visited.
    Regex("\\d+").enumerateMatches("1 2 3 4", [&](const Regex::Match&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    // The three empty matches sit at offsets 0, 1 and 2, the last one at the end of the text.
    EXPECT_EQ(Regex("x*").numberOfMatches("ab"), 3u);  // empty matches advance
    EXPECT_TRUE(Regex("[0-9 ()+-]{3,15}").matchesEntirely("+46 (8) 555-01"));
    EXPECT_FALSE(Regex("[0-9]+").matchesEntirely("12a"));
}

TEST(RegexTest, ReplaceWithTemplates) {
    const Regex link("\\[(.+?)\\]\\((.+?)\\)");
    EXPECT_EQ(link.replace("see [docs](http://x) and [a](b)", "$1 <$2>"), "see docs <http://x> and a <b>");
    EXPECT_EQ(link.replace("no links", "$1"), "no links");
    EXPECT_EQ(Regex("(a)").replace("cat", "\\$1=$1$9"), "c$1=at");  // escaped "$", missing group is empty
    // Two digits are taken as one group number when that group exists, so "$11" is "k" here and
    // not "a1".
    EXPECT_EQ(Regex("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)").replace("abcdefghijk", "$11|$10|$1"), "k|j|a");
    EXPECT_EQ(Regex("(a)").replace("ab", "$12"), "a2b");  // no group 12: "$1" then "2"
    EXPECT_EQ(Regex("_(\\w+)_")
                  .replace("x _y_ z", [](const Regex::Match& m) { return "<i>" + m.group(1) + "</i>"; }),
              "x <i>y</i> z");

    const std::string delimiter = "**";
    EXPECT_EQ(
        Regex("(" + Regex::escapedPattern(delimiter) + ")(.+?)(" + Regex::escapedPattern(delimiter) + ")")
            .replace("a **b** c", "$2"),
        "a b c");
    EXPECT_EQ(Regex("x").replace("x", Regex::escapedTemplate("$1\\")), "$1\\");
}

TEST(RegexTest, InvalidUtf8InputIsSafe) {
    // Split into two literals because a "c" right after \xC3 would be read as part of the hex
    // escape.
    const std::string text =
        "ab\xFF\xC3"
        "cd";
    const auto m = Regex("c(d)").firstMatch(text);
    ASSERT_TRUE(m);
    // The ranges refer to the repaired text: each ill-formed byte became U+FFFD (3 bytes).
    EXPECT_EQ(*m->text,
              "ab\xEF\xBF\xBD\xEF\xBF\xBD"
              "cd");
    // "ab" plus two 3-byte replacements puts the match at byte 8, but at unit 4, since U+FFFD is a
    // single UTF-16 unit.
    EXPECT_EQ(m->byteRanges[0], (Range{8, 2}));
    EXPECT_EQ(m->utf16Ranges[0], (Range{4, 2}));
    EXPECT_EQ(Regex("\\x{FFFD}+").replace(text, "?"), "ab?cd");
}
