#include "gfx/AttributedString.h"

#include <gtest/gtest.h>

using namespace gfx;

namespace {
TextAttributes colored(const Color& c) {
    TextAttributes a;
    a.foregroundColor = c;
    return a;
}
TextAttributes linked(const std::string& url) {
    TextAttributes a;
    a.link = url;
    return a;
}
const Color kRed(1, 0, 0), kBlue(0, 0, 1);
}  // namespace

TEST(AttributedStringTest, RangesCountUtf16Units) {
    // "a😀b": the emoji is two UTF-16 units and four UTF-8 bytes.
    AttributedString s(
        "a\xF0\x9F\x98\x80"
        "b",
        colored(kRed));
    EXPECT_EQ(s.length(), 4u);
    s.addAttributes(linked("https://example.org"), {1, 2});
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].range, (TextRange{1, 2}));
    TextRange effective;
    TextAttributes at = s.attributesAt(2, &effective);
    EXPECT_EQ(at.link, "https://example.org");
    EXPECT_EQ(at.foregroundColor, kRed);  // added, not replaced
    EXPECT_EQ(effective, (TextRange{1, 2}));
    EXPECT_EQ(s.substring({1, 2}).string(), "\xF0\x9F\x98\x80");
    // A boundary inside the surrogate pair moves to the start of the character.
    AttributedString t(
        "a\xF0\x9F\x98\x80"
        "b");
    t.setAttributes(colored(kBlue), {2, 2});
    EXPECT_EQ(t.runs()[1].range, (TextRange{1, 3}));
    // Ill-formed UTF-8 is repaired on the way in; ranges past the end are clamped.
    AttributedString bad("x\xC3", colored(kRed));
    EXPECT_EQ(bad.string(), "x\xEF\xBF\xBD");
    bad.setAttributes(colored(kBlue), {1, 100});
    EXPECT_EQ(bad.attributesAt(1).foregroundColor, kBlue);
    EXPECT_TRUE(bad.attributesAt(5).empty());
}

TEST(AttributedStringTest, EditingKeepsRunsInStep) {
    AttributedString s("Hello", colored(kRed));
    s.append(" world", colored(kBlue));
    s.append("!", colored(kBlue));
    ASSERT_EQ(s.runs().size(), 2u);  // equal neighbours merge
    EXPECT_EQ(s.runs()[1].range, (TextRange{5, 7}));

    s.replaceCharacters({0, 5}, "Goodbye");  // takes the attributes of the replaced text
    EXPECT_EQ(s.string(), "Goodbye world!");
    EXPECT_EQ(s.runs()[0].range, (TextRange{0, 7}));
    EXPECT_EQ(s.attributesAt(6).foregroundColor, kRed);

    s.replaceCharacters({7, 0}, ",");  // an insertion takes the attributes of the character before
    EXPECT_EQ(s.attributesAt(7).foregroundColor, kRed);

    s.deleteCharacters({3, 5});
    EXPECT_EQ(s.string(), "Goo world!");  // "dbye," is gone
    EXPECT_EQ(s.runs()[0].range, (TextRange{0, 3}));
    EXPECT_EQ(s.runs()[1].range, (TextRange{3, 7}));

    s.insert(AttributedString("++", linked("u")), 3);
    EXPECT_EQ(s.string(), "Goo++ world!");
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].range, (TextRange{3, 2}));
    EXPECT_EQ(s.runs()[2].range, (TextRange{5, 7}));

    s.setAttributes({}, {0, s.length()});
    EXPECT_EQ(s.runs().size(), 1u);
    AttributedString copy = s;
    EXPECT_EQ(copy, s);
}

TEST(AttributedStringTest, AttachmentIsOneReplacementCharacter) {
    auto image = Image::create(4, 4);
    AttributedString s("see ");
    s.append(AttributedString::withAttachment(image, Rect{0, -2, 8, 8}));
    EXPECT_EQ(s.length(), 5u);
    auto attachment = s.attributesAt(4).attachment;
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->image, image);
    EXPECT_EQ(attachment->bounds, (Rect{0, -2, 8, 8}));
}
