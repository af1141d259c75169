// A view that shows a text: plain (font, colour, alignment) or attributed, on one or more lines (0: as many
// as needed), truncated by the line-break mode, optionally shrunk to fit its width. The text is centred
// vertically in the bounds.
#pragma once

#include <optional>
#include <string>

#include "gfx/AttributedString.h"
#include "gfx/Font.h"
#include "gfx/ParagraphStyle.h"
#include "views/View.h"

namespace views {

class Label : public View {
public:
    using View::View;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<gfx::AttributedString> text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    gfx::LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(gfx::LineBreakMode mode);
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    // Text drawing reads only the label (a subclass with a drawRect of its own says again).
    bool drawsConcurrently() const override { return true; }

private:
    gfx::Font effectiveFont(double width) const;
    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::natural;
    int lines_ = 1;
    gfx::LineBreakMode lineBreak_ = gfx::LineBreakMode::truncateTail;
};

}  // namespace views
