// The text of a card's content area: plain or styled text laid out from the top, inside the insets a text
// view keeps (8 points above and below, 5 at the sides), clipped to its bounds. It is never edited here. Long
// presses on it are left to the feed: a long-press recognizer added to it is disabled first.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gfx/AttributedString.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "views/View.h"

namespace views {
class GestureRecognizer;
}

namespace murvel {

class FeedCellTextView : public views::View {
public:
    static constexpr double VerticalInset = 8;
    static constexpr double LinePadding = 5;

    explicit FeedCellTextView(const gfx::Rect& frame = {});
    // A view that only measures, kept for the rest of the run (one per kind of content area).
    static FeedCellTextView& makeMeasuringView(const gfx::Font& font);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<gfx::AttributedString> text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& color);

    void addGestureRecognizer(const std::shared_ptr<views::GestureRecognizer>& recognizer);

    // A card's measured content height: this view set to cellWidth - 20 and fitted to its text; under `limit`
    // that height + 20, otherwise `fixed`.
    double measuredHeight(double cellWidth, double limit, double fixed);

    // The text's height at the given width, with the insets.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    bool drawsConcurrently() const override { return true; }

private:
    gfx::AttributedString content() const;

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = Theme::font(Theme::Light, 15);
    gfx::Color textColor_ = gfx::Color::black();
};

}  // namespace murvel
