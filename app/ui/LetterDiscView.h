// A filled disc with one or two initials in white, centred: the picture of a person, tag or category that has
// none of its own. The disc is black until a colour is set.
//
// The styled text (its font size follows the height: 0.375 x height + textSizeAdjustment) is built on the
// first drawing after the text or the colour changed, and kept until one of them changes again; a new size
// alone keeps the earlier font size.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "gfx/AttributedString.h"
#include "ui/Theme.h"
#include "views/View.h"

namespace murvel {

class LetterDiscView : public views::View {
public:
    using View::View;

    static constexpr const char* FontName = Theme::fontName(Theme::Regular);

    const std::optional<std::string>& getText() const { return text_; }
    void setText(std::optional<std::string> text);
    const gfx::Color& getDiscColor() const { return discColor_; }
    void setDiscColor(const gfx::Color& color);

    // Points added to the computed font size.
    double textSizeAdjustment = 0;

    // The cached styled text (none before the first drawing or after a change).
    std::optional<gfx::AttributedString> attributedString() const;
    void setAttributedString(std::optional<gfx::AttributedString> text);
    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    // The font's box, taken when the styled text is built: origin y at the descender, height to the ascender.
    const gfx::Rect& boundingBox() const { return boundingBox_; }

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    // Lays the text out in a rectangle of the view's size, a line of the font's box height centred and lifted
    // by a thirty-sixth of the height.
    void drawStringWithCoreText(const gfx::AttributedString& text, gfx::Context& context,
                                const gfx::Rect& rect) const;

private:
    gfx::AttributedString buildAttributedString(double height);

    std::optional<std::string> text_;
    gfx::Color discColor_ = gfx::Color::black();
    mutable std::mutex attributedLock_;
    std::optional<gfx::AttributedString> attributedString_;
    double red_ = 0, green_ = 0, blue_ = 0;
    gfx::Rect boundingBox_;
};

}  // namespace murvel
