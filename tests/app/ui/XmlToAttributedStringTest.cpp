// Markup text: fonts of "b" and "i", line breaks and rules, list indents, the line-height style, and
// malformed or hostile markup.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/XmlLabel.h"
#include "ui/XmlToAttributedString.h"

namespace murvel {
namespace {

const gfx::Font Regular("ProximaNova-Regular", 14);
const gfx::Font Bold("ProximaNova-Bold", 14);
const gfx::Font Italic("ProximaNova-Italic", 14);

// The text of each run with the name of its font ("" without one).
std::vector<std::pair<std::string, std::string>> fontRuns(const gfx::AttributedString& s) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& run : s.runs())
        out.emplace_back(s.substring(run.range).string(),
                         run.attributes.font ? run.attributes.font->name() : "");
    return out;
}

XmlToAttributedString converter(bool italic) {
    XmlToAttributedString c;
    c.setNormalFont(Regular);
    c.setBoldFont(Bold);
    if (italic) c.setItalicFont(Italic);
    return c;
}

using Runs = std::vector<std::pair<std::string, std::string>>;

TEST(XmlToAttributedStringTest, BoldAndItalicFonts) {
    struct Case {
        const char* markup;
        bool italic;
        Runs runs;
    } cases[] = {
        {"<xml>a <b>word</b> here</xml>",
         false,
         {{"a ", "ProximaNova-Regular"}, {"word", "ProximaNova-Bold"}, {" here", "ProximaNova-Regular"}}},
        // Without an italic font "i" keeps the enclosing font.
        {"<xml>a <i>word</i></xml>", false, {{"a word", "ProximaNova-Regular"}}},
        {"<xml><i>x<b>y</b></i></xml>", false, {{"x", "ProximaNova-Regular"}, {"y", "ProximaNova-Bold"}}},
        {"<xml><i>x<b>y</b></i></xml>", true, {{"x", "ProximaNova-Italic"}, {"y", "ProximaNova-Bold"}}},
        {"<xml><b>x<i>y</i></b></xml>", false, {{"xy", "ProximaNova-Bold"}}},
        {"<xml><b>x<i>y</i></b></xml>", true, {{"x", "ProximaNova-Bold"}, {"y", "ProximaNova-Italic"}}},
        // Other elements pass their text through; attributes are not read.
        {"<xml><font color=\"red\"><span><a href=\"u\">link</a></span></font> <p>p</p></xml>",
         false,
         {{"link p", "ProximaNova-Regular"}}},
        {"<xml>Tom &amp; Jerry &lt;3 &#x263A;</xml>",
         false,
         {{"Tom & Jerry <3 \u263A", "ProximaNova-Regular"}}},
        // CDATA and comments are dropped.
        {"<xml>a<![CDATA[<b>no</b>]]><!-- c -->b</xml>", false, {{"ab", "ProximaNova-Regular"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        auto conv = converter(c.italic);
        auto result = conv.parseString(c.markup);
        ASSERT_TRUE(result);
        EXPECT_EQ(fontRuns(*result), c.runs);
        for (const auto& run : result->runs())
            EXPECT_FALSE(run.attributes.paragraphStyle);  // a multiplier of 1 adds no style
    }
}

TEST(XmlToAttributedStringTest, LineBreaksAndRules) {
    struct Case {
        const char* markup;
        const char* text;
    } cases[] = {
        {"<xml><div>one</div><div>two</div></xml>", "one\ntwo\n"},
        {"<xml><div>one\n</div><div></div></xml>", "one\n\n"},
        {"<xml>a<br/>b<br></br></xml>", "a\nb\n"},
        {"<xml>a<hr/>b</xml>", "a_____b"},
        {"<xml></xml>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        auto conv = converter(false);
        auto result = conv.parseString(c.markup);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->string(), c.text);
    }
    // The rule and the line feed carry no attributes.
    auto conv = converter(false);
    auto rule = conv.parseString("<xml>a<hr/><br/></xml>");
    ASSERT_TRUE(rule);
    EXPECT_EQ(fontRuns(*rule), (Runs{{"a", "ProximaNova-Regular"}, {"_____\n", ""}}));
    // A replaced newline is what "br" and "div" append.
    conv.setNewline(gfx::AttributedString("\u2028"));
    EXPECT_EQ(conv.parseString("<xml>a<br/><div>b</div></xml>")->string(), "a\u2028b\u2028");
}

TEST(XmlToAttributedStringTest, ListIndentAndLineHeight) {
    auto conv = converter(false);
    auto list = conv.parseString("<xml>a<li>item</li></xml>");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->attributesAt(0).paragraphStyle);
    auto itemStyle = list->attributesAt(1).paragraphStyle;
    ASSERT_TRUE(itemStyle);
    EXPECT_EQ(itemStyle->headIndent, XmlToAttributedString::ListItemHeadIndent);
    EXPECT_EQ(itemStyle->firstLineHeadIndent, 0);
    EXPECT_EQ(list->attributesAt(1).font->name(), "ProximaNova-Regular");

    // Another multiplier styles the whole text and replaces the list indent; 0 is a multiplier like any
    // other.
    for (double multiplier : {1.5, 0.0}) {
        conv.setLineHeightMultiplier(multiplier);
        auto styled = conv.parseString("<xml>a<li>item</li></xml>");
        ASSERT_TRUE(styled);
        ASSERT_EQ(styled->runs().size(), 1u);
        gfx::ParagraphStyle expected;
        expected.lineHeightMultiple = multiplier;
        EXPECT_EQ(styled->runs()[0].attributes.paragraphStyle, expected);
    }
}

TEST(XmlToAttributedStringTest, MalformedOrHostileMarkupGivesNothing) {
    for (const char* bad : {
             "<xml>a & b</xml>",
             "<xml>a < b</xml>",
             "<xml><b>open</xml>",
             "<xml>one</xml><xml>two</xml>",
             "plain text",
             "",
             "<xml>&nbsp;</xml>",
             // Entity declarations are refused before anything expands.
             "<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><x>&b;&b;</x>",
             "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
         }) {
        SCOPED_TRACE(bad);
        auto conv = converter(false);
        EXPECT_FALSE(conv.parseString(bad));
        // The converter is usable again after a failure.
        EXPECT_EQ(conv.parseString("<xml><b>ok</b></xml>")->string(), "ok");
    }
}

TEST(XmlLabelTest, ConvertsItsTextWithFontsFixedAtTheFirstText) {
    XmlLabel label;
    label.setFont(gfx::Font::systemFont(20));
    label.setText("<b>12</b> photos in <i>Rome</i> &amp; more");
    ASSERT_TRUE(label.attributedText());
    EXPECT_EQ(label.text(), "12 photos in Rome & more");
    EXPECT_EQ(fontRuns(*label.attributedText()),
              (Runs{{"12", "ProximaNova-Bold"}, {" photos in Rome & more", "ProximaNova-Regular"}}));
    EXPECT_EQ(label.attributedText()->attributesAt(0).font->pointSize(), 20);
    // The default multiplier of 0 styles the text like any multiplier other than 1.
    ASSERT_TRUE(label.attributedText()->attributesAt(0).paragraphStyle);
    EXPECT_EQ(label.attributedText()->attributesAt(0).paragraphStyle->lineHeightMultiple, 0);

    // Later font changes do not reach the converter made by the first text.
    label.setFont(gfx::Font::systemFont(30));
    label.setText("<b>x</b>");
    EXPECT_EQ(label.attributedText()->attributesAt(0).font->pointSize(), 20);

    label.setText("a & b");
    EXPECT_FALSE(label.attributedText());
    EXPECT_EQ(label.text(), "");
}

TEST(XmlLabelTest, AwakeFromNibConvertsTheStoryboardText) {
    XmlLabel label;
    label.setLineHeightMultiplier(1);
    static_cast<views::Label&>(label).setText("<b>Bold</b> plain");
    label.awakeFromNib();
    EXPECT_EQ(label.text(), "Bold plain");
    EXPECT_EQ(fontRuns(*label.attributedText()),
              (Runs{{"Bold", "ProximaNova-Bold"}, {" plain", "ProximaNova-Regular"}}));
}

}  // namespace
}  // namespace murvel
