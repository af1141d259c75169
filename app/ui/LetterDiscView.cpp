/*
 * Draws a coloured disc and lays the initials over it. The setters drop the cached styled text and
 * ask for a redraw; drawRect then rebuilds the text from the current height and caches it again.
 * The mutex covers the cached text alone, not the text, colour or font box.
 */
#include "ui/LetterDiscView.h"

#include "gfx/Context.h"
#include "gfx/TextLayout.h"

namespace murvel {

void LetterDiscView::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    setAttributedString(std::nullopt);
    setNeedsDisplay();
}

void LetterDiscView::setDiscColor(const gfx::Color& color) {
    discColor_ = color;
    red_ = color.red;
    green_ = color.green;
    blue_ = color.blue;
    setAttributedString(std::nullopt);
    setNeedsDisplay();
}

std::optional<gfx::AttributedString> LetterDiscView::attributedString() const {
    std::lock_guard guard(attributedLock_);
    // Returns a copy made under the lock, so drawing goes on with its own text even if a setter
    // clears the cache meanwhile.
    return attributedString_;
}

void LetterDiscView::setAttributedString(std::optional<gfx::AttributedString> text) {
    std::lock_guard guard(attributedLock_);
    attributedString_ = std::move(text);
}

gfx::AttributedString LetterDiscView::buildAttributedString(double height) {
    // A height of 64 gives 24 points and a height of 40 gives 15, before the adjustment.
    const gfx::Font font(FontName, textSizeAdjustment + height * 24 / 64);
    const double descender = font.descender();
    // The descender is normally negative, so subtracting it adds the part below the baseline to
    // the height.
    boundingBox_ = gfx::Rect{{0, descender}, {font.pointSize(), font.ascender() - descender}};
    gfx::ParagraphStyle centred;
    centred.alignment = gfx::TextAlignment::center;
    return gfx::AttributedString(
        text_.value_or(""),
        gfx::TextAttributes{.font = font, .foregroundColor = gfx::Color::white(), .paragraphStyle = centred});
}

void LetterDiscView::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    context.save();
    context.setFillColor(gfx::Color(red_, green_, blue_, 1));
    context.fillEllipse(rect);
    auto text = attributedString();
    if (!text) {
        text = buildAttributedString(rect.size.height);
        // Called with the lock free, because setAttributedString takes it itself and std::mutex is
        // not recursive.
        setAttributedString(text);
    }
    drawStringWithCoreText(*text, context, rect);
    context.restore();
}

void LetterDiscView::drawStringWithCoreText(const gfx::AttributedString& text, gfx::Context& context,
                                            const gfx::Rect& rect) const {
    if (text.empty()) return;
    // The box height comes from buildAttributedString, which must have run before. With h = 64 and
    // box = 28 the text starts (64 - 28) / 2 - 64 / 36, about 16.2, below the top.
    const double w = rect.size.width, h = rect.size.height, box = boundingBox_.size.height;
    gfx::TextLayout layout(text);
    layout.setWidth(w);
    // The text frame is the view's size placed (box - h) / 2 + h / 36 up from the bottom in text
    // coordinates; its first line starts at its top, which lies this far down from the top here.
    layout.draw(context, {0, (h - box) / 2 - h / 36});
}

}  // namespace murvel
