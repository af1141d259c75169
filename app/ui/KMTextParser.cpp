/*
 * Converts text by running rules over one working string, attributedString_. A conversion resets
 * that string to the plain text in the base font, flattens the tree of parsers into a list of
 * rules, and lets commitParser rewrite the string once for each rule. A parser without children
 * acts as its own single rule. Since the working string is a member, a conversion must not start
 * inside another on the same parser.
 */
#include "ui/KMTextParser.h"

namespace murvel {

namespace {

// The system's preferred font for body text.
const gfx::Font& bodyFont() {
    static const gfx::Font font = gfx::Font::systemFont(17);
    return font;
}

}  // namespace

KMTextParser::KMTextParser() : fontName_(bodyFont().name()), fontSize_(bodyFont().pointSize()) {}

KMTextParser::KMTextParser(std::string pattern, ProcessingBlock processingBlock) : KMTextParser() {
    pattern_ = std::move(pattern);
    // Compiles from the member, because the argument has just been moved from.
    regex_ = std::make_shared<const base::Regex>(pattern_);
    processingBlock_ = std::move(processingBlock);
}

KMTextParser::KMTextParser(Parsers textParsers) : KMTextParser() {
    textParsers_ = std::move(textParsers);
}

std::shared_ptr<KMTextParser> KMTextParser::textParserWithPattern(std::string pattern,
                                                                  ProcessingBlock processingBlock) {
    return std::make_shared<KMTextParser>(std::move(pattern), std::move(processingBlock));
}

std::shared_ptr<KMTextParser> KMTextParser::textParserWithOpeningDelimiter(const std::string& opening,
                                                                           const std::string& closing,
                                                                           gfx::TextAttributes attributes) {
    std::string pattern = "(";
    pattern += base::Regex::escapedPattern(opening);
    // The lazy group stops at the nearest closing delimiter and needs at least one character, so
    // "****" is not an empty bold text. Escaped delimiters add no groups, which keeps the enclosed
    // text at index 2.
    pattern += ")(.+?)(";
    pattern += base::Regex::escapedPattern(closing);
    pattern += ')';
    return textParserWithPattern(std::move(pattern), [attributes](const std::vector<std::string>& groups) {
        return Replacement{groups.size() > 2 ? groups[2] : std::string(), attributes};
    });
}

std::shared_ptr<KMTextParser> KMTextParser::textParserWithDelimiter(const std::string& delimiter,
                                                                    gfx::TextAttributes attributes) {
    return textParserWithOpeningDelimiter(delimiter, delimiter, std::move(attributes));
}

std::shared_ptr<KMTextParser> KMTextParser::sequence(Parsers textParsers) {
    return std::make_shared<KMTextParser>(std::move(textParsers));
}

const KMTextParser::Parsers& KMTextParser::textParsers() {
    return textParsers_;
}

const gfx::Font& KMTextParser::font() {
    // Once built, the font no longer follows setFontName or setFontSize; setFont still replaces
    // it.
    if (!font_) font_ = gfx::Font(fontName_, fontSize_);
    return *font_;
}

gfx::AttributedString KMTextParser::attributedStringFromString(const std::string& text) {
    attributedString_ = gfx::AttributedString(text, {.font = font()});
    Parsers rules = flattenedTextParsers();
    if (rules.empty()) {
        // A sequence without children also comes here; it has no regex, so commitParser returns
        // and the text stays plain.
        commitParser(*this);
    } else {
        for (const auto& rule : rules) commitParser(*rule);
    }
    return attributedString_;
}

KMTextParser::Parsers KMTextParser::flattenedTextParsers() {
    Parsers flat;
    for (const auto& child : textParsers()) {
        if (!child) continue;
        // A child that has children contributes their rules in its place, and its own pattern and
        // base font go unused. The virtual call lets a subclass that builds its rules on demand be
        // nested too.
        if (!child->textParsers().empty()) {
            Parsers inner = child->flattenedTextParsers();
            flat.insert(flat.end(), inner.begin(), inner.end());
        } else {
            flat.push_back(child);
        }
    }
    return flat;
}

void KMTextParser::commitParser(KMTextParser& rule) {
    if (!rule.regex_ || !rule.regex_->isValid() || !rule.processingBlock_) return;
    const std::string& text = attributedString_.string();
    std::vector<base::Regex::Match> matches = rule.regex_->matches(text);
    if (matches.empty()) return;

    // Unchanged stretches keep their runs; each match becomes its replacement.
    gfx::AttributedString result;
    // Marks the end of the text already copied, in UTF-16 units like the match ranges. In "a **b**
    // c" the match is at 2 with length 5: "a " is copied, "b" appended, last becomes 7 and the
    // tail " c" follows. The subtraction below needs matches in ascending order without overlap.
    std::size_t last = 0;
    for (const auto& match : matches) {
        std::vector<std::string> groups;
        groups.reserve(match.count());
        for (std::size_t i = 0; i < match.count(); ++i) groups.push_back(match.group(i));
        Replacement replacement = rule.processingBlock_(groups);
        // The font comes from the converting parser, not from the rule that matched.
        if (!replacement.attributes.font) replacement.attributes.font = font();
        const base::Regex::Range& whole = match.utf16Ranges[0];
        result.append(attributedString_.substring({last, whole.location - last}));
        result.append(replacement.text, replacement.attributes);
        last = whole.location + whole.length;
    }
    result.append(attributedString_.substring({last, attributedString_.length() - last}));
    // Replaced only after the loop, since the stretches are still cut from the old string until
    // then.
    attributedString_ = std::move(result);
}

}  // namespace murvel
