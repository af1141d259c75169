// Markdown text: the rules in their order, their attributes, and the rule engine underneath.
#include <gtest/gtest.h>

#include "base/Format.h"
#include "ui/KMMarkdownParser.h"

namespace murvel {
namespace {

// "[text|Font size +u @link ^offset]" per run.
std::string describe(const gfx::AttributedString& text) {
    // Runs are joined in order with nothing between them, so a boundary shows as "][" and an empty
    // text gives "". An attribute that is not set adds nothing, which lets the expected strings
    // prove that an attribute is absent as well as present.
    std::string out;
    for (const auto& run : text.runs()) {
        const auto& a = run.attributes;
        out += "[" + text.substring(run.range).string();
        if (a.font) out += "|" + a.font->name() + " " + base::format("%g", a.font->pointSize());
        if (a.underlineStyle == gfx::UnderlineStyle::single) out += " +u";
        if (a.link) out += " @" + *a.link;
        if (a.baselineOffset) out += base::format(" ^%g", *a.baselineOffset);
        out += "]";
    }
    return out;
}

// Makes a new parser for each call, because a parser keeps the fonts of its first conversion.
// Sharing one between cases would hide the effect of the setters.
std::string markdown(const std::string& text) {
    KMMarkdownParser parser;
    parser.setFontName("ProximaNova-Regular");
    parser.setFontSize(18);
    return describe(parser.attributedStringFromString(text));
}

// Details the cases pin down: "**open only" keeps both stars, so the italic rule does not take
// them as a pair around nothing. A header needs no space after its marks and drops at most one, so
// "######   Six" keeps two of its three.
TEST(MarkdownTest, RulesAndTheirAttributes) {
    // The tail of a plain run, closing bracket included, so "[a * b" + R is one complete run.
    const std::string R = "|ProximaNova-Regular 18]";
    struct Case {
        const char* input;
        std::string expected;
    } cases[] = {
        {"**Long press** any content and see what happens!",
         "[Long press|ProximaNova-Bold 18][ any content and see what happens!" + R},
        // Unpaired delimiters stay.
        {"a * b", "[a * b" + R},
        {"**open only", "[**open only" + R},
        {"*one* and *two*", "[one|ProximaNova-Italic 18][ and " + R + "[two|ProximaNova-Italic 18]"},
        // A pair never spans a line end.
        {"a *b\nc* d", "[a *b\nc* d" + R},
        {"`code` and _under_", "[code|Courier 18][ and " + R + "[under|ProximaNova-Regular 18 +u]"},
        {"[Murvel](https://murvel.example/x?a=(b) and <mailto:x@y>",
         "[Murvel|ProximaNova-Regular 18 @https://murvel.example/x?a=(b][ and " + R +
             "[mailto:x@y|ProximaNova-Regular 18 @mailto:x@y]"},
        // The header swallows its line feed; a "#" inside a line starts one too.
        {"## Title\nBody", "[Title|ProximaNova-Bold 30 ^6][Body" + R},
        {"see # this\nnext", "[see " + R + "[this|ProximaNova-Bold 36 ^6][next" + R},
        {"#####Five\n", "[Five|ProximaNova-Bold 18 ^5]"},
        {"######   Six\n", "[  Six|ProximaNova-Bold 18 ^4]"},
        {"no line feed ##", "[no line feed ##" + R},
        // Bold is consumed first; the italic part inside loses the bold.
        {"**bold *it* bold**",
         "[bold |ProximaNova-Bold 18][it|ProximaNova-Italic 18][ bold|ProximaNova-Bold 18]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown(c.input), c.expected) << c.input;
}

TEST(MarkdownTest, RangesCountUtf16AcrossNonAsciiText) {
    KMMarkdownParser parser;
    parser.setFontName("ProximaNova-Regular");
    parser.setFontSize(10);
    // An emoji takes two UTF-16 units but four UTF-8 bytes. Offsets counted in bytes or in whole
    // characters would shift the bold and italic ranges that follow it.
    auto text = parser.attributedStringFromString("é😀 **ü😀** x *y*");
    EXPECT_EQ(text.string(), "é😀 ü😀 x y");
    EXPECT_EQ(describe(text),
              "[é😀 |ProximaNova-Regular 10][ü😀|ProximaNova-Bold 10][ x |ProximaNova-Regular 10]"
              "[y|ProximaNova-Italic 10]");
}

TEST(MarkdownTest, RulesAreBuiltOnceFromTheFontOfTheFirstConversion) {
    KMMarkdownParser parser;
    EXPECT_EQ(parser.fontName(), gfx::Font::systemFont(17).name());
    parser.setFontName("ProximaNova-Regular");
    parser.setFontSize(12);
    EXPECT_EQ(describe(parser.attributedStringFromString("**b**")), "[b|ProximaNova-Bold 12]");
    // These setters come after the first conversion and change nothing: the bold rule stays at 12,
    // and so does the text " c" that no rule matches.
    parser.setFontSize(40);
    parser.setFontName("ProximaNova-Light");
    EXPECT_EQ(describe(parser.attributedStringFromString("**b** c")),
              "[b|ProximaNova-Bold 12][ c|ProximaNova-Regular 12]");
}

TEST(MarkdownTest, SequencesFlattenDepthFirstAndRulesWithoutAFontTakeTheParsersFont) {
    using Groups = std::vector<std::string>;
    // Gives a link but no font, so the result takes the font of the parser that runs the rule.
    auto upper = KMTextParser::textParserWithPattern("(a)", [](const Groups&) {
        return KMTextParser::Replacement{"b", {.link = "L"}};
    });
    // The groups are numbered as in the pattern, so g[1] is the first bracketed part: "bb" gives
    // "<bb>".
    auto second = KMTextParser::textParserWithPattern("(b+)", [](const Groups& g) {
        return KMTextParser::Replacement{"<" + g[1] + ">", {.font = gfx::Font("X-Bold", 5)}};
    });
    // This pattern cannot compile. The rule still counts in the flattened list, but it changes no
    // text and does not stop the rules after it.
    auto broken = KMTextParser::textParserWithPattern("(unclosed", [](const Groups&) {
        return KMTextParser::Replacement{"never", {}};
    });
    // Rules run in list order, each over the result of the one before. "a-ab" becomes "b-bb" after
    // the first rule and "<b>-<bb>" after the last, where the link set by the first is gone.
    auto root = KMTextParser::sequence({KMTextParser::sequence({upper, broken}), second});
    root->setFont(gfx::Font("Base", 9));
    auto flat = root->flattenedTextParsers();
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0], upper);
    EXPECT_EQ(flat[2], second);
    // "a" becomes a linked "b"; the next rule sees that "b" and replaces it with its own attributes only.
    EXPECT_EQ(describe(root->attributedStringFromString("a-ab")), "[<b>|X-Bold 5][-|Base 9][<bb>|X-Bold 5]");
    // A single rule applies itself.
    EXPECT_EQ(describe(upper->attributedStringFromString("xa")), "[x|System 17][b|System 17 @L]");
}

}  // namespace
}  // namespace murvel
