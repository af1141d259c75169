// Draws short texts into a graphics context with one font and alignment, typically the label inside a disc or
// a card: shrinks the font until a text fits one line, or two lines without cutting a word; draws one text,
// several centred lines, or a count abbreviated to a step of a fixed scale ("10K", "∞") followed by a dot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Geometry.h"
#include "gfx/ParagraphStyle.h"

namespace gfx {
class Context;
}

namespace murvel {

class CoreTextStyle {
public:
    CoreTextStyle(std::string fontName, double fontSize, gfx::TextAlignment alignment);

    const std::string& fontName() const { return fontName_; }
    const gfx::Font& font() const { return font_; }
    double initialFontSize() const { return initialFontSize_; }
    double fontSize() const { return fontSize_; }
    gfx::TextAlignment alignment() const { return alignment_; }
    // The font's box: origin y at the descender (negative), height from descender to ascender.
    const gfx::Rect& boundingBox() const { return boundingBox_; }
    // The height the drawing uses: box height minus its origin y.
    double boxHeight() const { return boundingBox_.size.height - boundingBox_.origin.y; }

    void changeFontSize(double size);
    void resetFontSize();

    // Whether the text fits one line of that width. A single word (no blank or tab, no "-", "_" or "/")
    // answers true at any width.
    bool fitOnOneLine(std::string_view text, double width) const;
    // A single word is fitted on one line, anything else on two.
    void changeFontSizeToFitText(std::string_view text, const gfx::Rect& rect);
    // One step: when the text's one-line width w = ceil(width + 1) exceeds the rectangle's, the size becomes
    // floor(rect width x size / w).
    void changeFontSizeToFitTextOnOneLine(std::string_view text, const gfx::Rect& rect);
    // Goes down a point at a time until the text takes fewer than three lines of the rectangle's width with
    // no word cut across lines, stopping below 4 points.
    void changeFontSizeToFitTextOnTwoLines(std::string_view text, const gfx::Rect& rect);
    // The width of the text on one line in the current font, rounded up, plus one point as the fit allows.
    double oneLineWidth(std::string_view text) const;

    void drawText(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                  gfx::Context& context) const;
    // The same over a photo: a thin dark rim around the glyphs keeps a light text readable on a light
    // picture (snow, sky) as on a dark one.
    void drawTextOverPicture(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                             gfx::Context& context) const;
    // Centred lines broken at the rectangle's width, `lineHeight` apart (0: the box height).
    void drawMultiLineText(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                           double lineHeight, gfx::Context& context) const;
    void drawPawCount(std::int64_t count, const gfx::Color& color, const gfx::Rect& rect,
                      gfx::Context& context) const;
    // "99", or the step at or below the count from 100 up ("250", "10K", "1M", "∞"), then U+2006 and "●".
    static std::string pawCountText(std::int64_t count);

private:
    gfx::AttributedString styled(std::string_view text, const gfx::Color& color) const;

    std::string fontName_;
    double initialFontSize_;
    double fontSize_;
    gfx::TextAlignment alignment_;
    gfx::Font font_;
    gfx::Rect boundingBox_;
};

}  // namespace murvel
