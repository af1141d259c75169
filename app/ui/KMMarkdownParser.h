// A text parser for a small part of Markdown, applied in this order: **bold**, *italic*, _underline_,
// `code` (Courier), <link>, "#" headers (to the end of the line, the line feed included) and [text](link).
// Set fontName and fontSize before the first conversion: the rules are built then, from those values, and
// kept.
#pragma once

#include "ui/KMTextParser.h"

namespace murvel {

class KMMarkdownParser : public KMTextParser {
public:
    KMMarkdownParser() = default;

    const Parsers& textParsers() override { return markdownTextParsers(); }
    const Parsers& markdownTextParsers();

private:
    std::optional<Parsers> markdownTextParsers_;
};

}  // namespace murvel
