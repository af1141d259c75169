/*
 * Sets the plain text first, then lays the attributed version with wrapping and underline over it.
 */
#include "ui/UnderlinedLabel.h"

namespace murvel {

void UnderlinedLabel::setText(const std::optional<std::string>& text) {
    Label::setText(text.value_or(""));
    // Without a text the label stays at the empty string set above.
    if (!text) return;
    gfx::ParagraphStyle style;
    style.lineBreakMode = gfx::LineBreakMode::wordWrap;
    style.lineHeightMultiple = 1.2;
    // The label's own font and colour stay those of the text.
    setAttributedText(
        gfx::AttributedString(*text, gfx::TextAttributes{.font = font(),
                                                         .foregroundColor = textColor(),
                                                         .paragraphStyle = style,
                                                         .underlineStyle = gfx::UnderlineStyle::thick}));
}

void UnderlinedLabel::awakeFromNib() {
    // A copy, as setText overwrites the label's own text while still reading its argument.
    const std::string built = text();
    setText(built.empty() ? std::nullopt : std::optional<std::string>(built));
}

}  // namespace murvel
