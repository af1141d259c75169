// How the lines of a paragraph are laid out.
#pragma once

namespace gfx {

enum class TextAlignment { natural, left, center, right, justified };

enum class LineBreakMode { wordWrap, charWrap, clip, truncateHead, truncateTail, truncateMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::natural;
    double lineSpacing = 0;         // extra points between lines
    double lineHeightMultiple = 0;  // 0: the font's own line height
    double minimumLineHeight = 0;   // 0: none
    double maximumLineHeight = 0;   // 0: none
    double firstLineHeadIndent = 0;
    double headIndent = 0;  // the lines after the first
    double paragraphSpacing = 0;
    LineBreakMode lineBreakMode = LineBreakMode::wordWrap;

    bool operator==(const ParagraphStyle&) const = default;
};

}  // namespace gfx
