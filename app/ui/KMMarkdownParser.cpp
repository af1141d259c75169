/*
 * Supplies the Markdown rules that the base parser applies one after another. They are built on
 * the first request and kept, so a font name or size set later changes nothing in them.
 */
#include "ui/KMMarkdownParser.h"

#include <algorithm>

namespace murvel {

const KMTextParser::Parsers& KMMarkdownParser::markdownTextParsers() {
    if (markdownTextParsers_) return *markdownTextParsers_;
    const gfx::Font base(fontName(), fontSize());
    const gfx::Font bold = base.withSymbolicTraits(gfx::Font::Bold, gfx::Font::NotItalic);
    const gfx::Font italic = base.withSymbolicTraits(gfx::Font::NotBold, gfx::Font::Italic);

    Parsers rules;
    // The double asterisk must go first: the single one would match "**bold*" in "**bold**" and
    // leave "*bold*" in italics.
    rules.push_back(textParserWithDelimiter("**", {.font = bold}));
    rules.push_back(textParserWithDelimiter("*", {.font = italic}));
    rules.push_back(
        textParserWithDelimiter("_", {.font = base, .underlineStyle = gfx::UnderlineStyle::single}));
    rules.push_back(textParserWithDelimiter("`", {.font = gfx::Font("Courier", base.pointSize())}));
    rules.push_back(textParserWithPattern("(<)(.+?)(>)", [](const std::vector<std::string>& groups) {
        return Replacement{groups[2], {.link = groups[2]}};
    }));
    // With a 17 point base, "#" gives 17 + 24 - 6 = 35 points, "##" 29, and four or more signs 17.
    // A header without a closing line feed does not match.
    rules.push_back(
        textParserWithPattern("(#+)( ?)(.+?)(\n)", [bold](const std::vector<std::string>& groups) {
            double level = static_cast<double>(groups[1].size());
            return Replacement{groups[3],
                               {.font = bold.withSize(bold.pointSize() + 24 - 6 * std::min(level, 4.0)),
                                .baselineOffset = 10 - std::max(level, 4.0)}};
        }));
    rules.push_back(
        textParserWithPattern(R"((\[)(.+?)(])(\()(.+?)(\)))", [](const std::vector<std::string>& groups) {
            return Replacement{groups[2], {.link = groups[5]}};
        }));
    markdownTextParsers_ = std::move(rules);
    return *markdownTextParsers_;
}

}  // namespace murvel
