#include "views/Label.h"

#include "gfx/Context.h"
#include "gfx/TextLayout.h"

namespace views {

void Label::setText(std::string text) {
    text_ = std::move(text);
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const gfx::Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void Label::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    lines_ = lines;
    setNeedsDisplay();
}

void Label::setLineBreakMode(gfx::LineBreakMode mode) {
    lineBreak_ = mode;
    setNeedsDisplay();
}

gfx::Font Label::effectiveFont(double width) const {
    if (!adjustsFontSizeToFitWidth || width <= 0 || attributed_) return font_;
    double minimum = font_.pointSize() * (minimumScaleFactor > 0 ? minimumScaleFactor : 0.01);
    double size = gfx::TextLayout::fittingFontSize(text_, font_, {width, 0}, lines_, minimum);
    return font_.withSize(size);
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty() && !attributed_) return {0, 0};
    double width = size.width > 0 ? size.width : 0;
    if (attributed_) {
        gfx::TextLayout layout(*attributed_, font_);
        if (width > 0) layout.setWidth(width);
        layout.setMaxLines(lines_);
        return layout.size();
    }
    return gfx::TextLayout::measure(text_, font_, width, lines_);
}

void Label::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (text_.empty() && !attributed_) return;
    gfx::Rect b = bounds();
    std::unique_ptr<gfx::TextLayout> layout;
    if (attributed_) {
        layout = std::make_unique<gfx::TextLayout>(*attributed_, font_);
    } else {
        layout = std::make_unique<gfx::TextLayout>(text_, effectiveFont(b.width()), textColor_);
    }
    layout->setWidth(b.width());
    layout->setMaxLines(lines_);
    layout->setLineBreakMode(lineBreak_);
    layout->setAlignment(alignment_);
    double y = (b.height() - layout->size().height) / 2;
    context.drawText(*layout, {0, std::max(0.0, y)});
}

}  // namespace views
