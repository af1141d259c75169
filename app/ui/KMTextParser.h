// Turns plain text into styled text with an ordered list of regular-expression rules. A rule replaces every
// one of its matches by a text computed from the match's groups, carrying the rule's own attributes; a
// sequence is a parser whose children are rules or further sequences, applied depth first in order.
//
//   auto bold = KMTextParser::textParserWithDelimiter("**", {.font = Theme::font(Theme::Bold, 18)});
//   auto text = bold->attributedStringFromString("**Long press** it");
//
// Each rule sees the text as the rules before it left it, and a replacement carries only its rule's
// attributes (plus the converting parser's font when those hold none). Main thread; one conversion at a
// time per parser.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Regex.h"
#include "gfx/AttributedString.h"
#include "gfx/Font.h"
#include "ui/Theme.h"

namespace murvel {

class KMTextParser {
public:
    struct Replacement {
        std::string text;
        gfx::TextAttributes attributes;
    };
    // Receives the matched texts (index 0 the whole match, then each capture group; a group that took no
    // part gives an empty text) and answers the replacement.
    using ProcessingBlock = std::function<Replacement(const std::vector<std::string>& groups)>;
    using Parsers = std::vector<std::shared_ptr<KMTextParser>>;

    // A sequence without children: the system's body font, no rules.
    KMTextParser();
    KMTextParser(std::string pattern, ProcessingBlock processingBlock);
    explicit KMTextParser(Parsers textParsers);
    virtual ~KMTextParser() = default;

    static std::shared_ptr<KMTextParser> textParserWithPattern(std::string pattern,
                                                               ProcessingBlock processingBlock);
    // A rule for "(open)(.+?)(close)" with both delimiters taken literally: the delimiters disappear and the
    // enclosed text takes `attributes`.
    static std::shared_ptr<KMTextParser> textParserWithOpeningDelimiter(const std::string& opening,
                                                                        const std::string& closing,
                                                                        gfx::TextAttributes attributes);
    static std::shared_ptr<KMTextParser> textParserWithDelimiter(const std::string& delimiter,
                                                                 gfx::TextAttributes attributes);
    static std::shared_ptr<KMTextParser> sequence(Parsers textParsers);

    // The children of a sequence; empty for a single rule.
    virtual const Parsers& textParsers();
    const std::string& pattern() const { return pattern_; }
    const ProcessingBlock& processingBlock() const { return processingBlock_; }

    // The base font: built from fontName and fontSize on first request and then kept.
    const gfx::Font& font();
    void setFont(gfx::Font font) { font_ = std::move(font); }
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name) { fontName_ = std::move(name); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }

    gfx::AttributedString attributedStringFromString(const std::string& text);
    // The rules of the tree, depth first.
    Parsers flattenedTextParsers();
    // Applies one rule to the working text.
    void commitParser(KMTextParser& rule);

    // The working text of the conversion under way (or the last one).
    const gfx::AttributedString& attributedString() const { return attributedString_; }

private:
    std::string pattern_;
    std::shared_ptr<const base::Regex> regex_;  // compiled with the rule; invalid: matches nothing
    ProcessingBlock processingBlock_;
    Parsers textParsers_;
    std::string fontName_;
    double fontSize_;
    std::optional<gfx::Font> font_;
    gfx::AttributedString attributedString_;
};

}  // namespace murvel
