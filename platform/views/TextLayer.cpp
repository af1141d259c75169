/*
 * Keeps a text layer's settings and builds a new layout from them each time the layer draws. The
 * setters store their value and call setNeedsDisplay, so no layout has to be kept in step with
 * them.
 */
#include "views/TextLayer.h"

#include "gfx/Context.h"
#include "gfx/TextLayout.h"

namespace views {

void TextLayer::setString(std::string text) {
    text_ = std::move(text);
    // An attributed text would win over the plain one in drawInContext, so it has to go.
    attributed_.reset();
    setNeedsDisplay();
}

// The plain string stays stored, so passing nullopt brings it back.
void TextLayer::setAttributedString(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    setNeedsDisplay();
}

void TextLayer::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(const gfx::Color& c) {
    color_ = c;
    setNeedsDisplay();
}

void TextLayer::setAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextLayer::setWrapped(bool w) {
    wrapped_ = w;
    setNeedsDisplay();
}

void TextLayer::setTruncationMode(gfx::LineBreakMode mode) {
    truncation_ = mode;
    setNeedsDisplay();
}

void TextLayer::drawInContext(gfx::Context& context) {
    std::unique_ptr<gfx::TextLayout> layout;
    if (attributed_) {
        layout = std::make_unique<gfx::TextLayout>(*attributed_, font_);
    } else {
        layout = std::make_unique<gfx::TextLayout>(text_, font_, color_);
    }
    layout->setWidth(bounds().width());
    layout->setAlignment(alignment_);
    // The truncation mode counts only for a single unwrapped line.
    layout->setLineBreakMode(wrapped_ ? gfx::LineBreakMode::wordWrap : truncation_);
    if (!wrapped_) layout->setMaxLines(1);
    context.drawText(*layout, {0, 0});
}

}  // namespace views
