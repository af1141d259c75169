// A layer that draws a text (plain with font and colour, or attributed) laid out in its bounds' width.
#pragma once

#include <optional>
#include <string>

#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/ParagraphStyle.h"
#include "views/Layer.h"

namespace views {

class TextLayer : public Layer {
public:
    static std::shared_ptr<TextLayer> create() { return std::make_shared<TextLayer>(); }

    const std::string& string() const { return text_; }
    void setString(std::string text);
    const std::optional<gfx::AttributedString>& attributedString() const { return attributed_; }
    void setAttributedString(std::optional<gfx::AttributedString> text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color foregroundColor() const { return color_; }
    void setForegroundColor(const gfx::Color& c);
    gfx::TextAlignment alignment() const { return alignment_; }
    void setAlignment(gfx::TextAlignment a);
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool w);
    // Truncation when the text does not fit: tail, head, middle or none (clip).
    gfx::LineBreakMode truncationMode() const { return truncation_; }
    void setTruncationMode(gfx::LineBreakMode mode);

    void drawInContext(gfx::Context& context) override;
    bool drawsContent() const override { return !text_.empty() || attributed_.has_value(); }
    bool drawsConcurrently() const override { return true; }

private:
    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::systemFont(36);
    gfx::Color color_ = gfx::Color::white();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::natural;
    bool wrapped_ = false;
    gfx::LineBreakMode truncation_ = gfx::LineBreakMode::clip;
};

}  // namespace views
