/*
 * Lays out and draws a card's text, and measures it with the same layout and insets so that the
 * measured height matches what is drawn. Plain and styled text share one path: content() prefers
 * the styled text and otherwise wraps the plain one. Setters for text, font and colour only store
 * the value and ask for a redraw.
 */
#include "ViewControllers/feed/FeedCellTextView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/GestureRecognizer.h"
#include "views/LongPressGestureRecognizer.h"

namespace murvel {

FeedCellTextView::FeedCellTextView(const gfx::Rect& frame) : views::View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(gfx::Color::clear());
}

FeedCellTextView& FeedCellTextView::makeMeasuringView(const gfx::Font& font) {
    // Holds pointers, so the returned reference stays valid when the vector grows and moves its
    // elements.
    static auto* kept = new std::vector<std::shared_ptr<FeedCellTextView>>();  // never destroyed
    kept->push_back(std::make_shared<FeedCellTextView>());
    kept->back()->setFont(font);
    return *kept->back();
}

void FeedCellTextView::setText(std::string text) {
    text_ = std::move(text);
    // Styled text left here would win in content() and hide the new plain text.
    attributed_.reset();
    setNeedsDisplay();
}

void FeedCellTextView::setAttributedText(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    // The plain copy is kept in step because measuring and drawing test text_ for emptiness, for
    // styled text too.
    text_ = attributed_ ? attributed_->string() : std::string();
    setNeedsDisplay();
}

void FeedCellTextView::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void FeedCellTextView::setTextColor(const gfx::Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void FeedCellTextView::addGestureRecognizer(const std::shared_ptr<views::GestureRecognizer>& recognizer) {
    if (std::dynamic_pointer_cast<views::LongPressGestureRecognizer>(recognizer))
        recognizer->setEnabled(false);
    views::View::addGestureRecognizer(recognizer);
}

gfx::AttributedString FeedCellTextView::content() const {
    if (attributed_) return *attributed_;
    return gfx::AttributedString(text_);
}

// For a cell 320 wide the text gets 300. With a limit of 200, a height of 100 gives 120, while
// exactly 200 already gives `fixed`. It changes this view's frame, so it suits a measuring view
// rather than one on screen.
double FeedCellTextView::measuredHeight(double cellWidth, double limit, double fixed) {
    double width = cellWidth - 20;
    setFrame({0, 0, width, frame().height()});
    double height = sizeThatFits({width, 0}).height;
    return height < limit ? height + 20 : fixed;
}

gfx::Size FeedCellTextView::sizeThatFits(gfx::Size size) const {
    double width = size.width > 0 ? size.width : bounds().width();
    gfx::TextLayout layout(content(), font_, textColor_);
    // At least 1, so a view narrower than its two paddings never asks for a zero or negative
    // width.
    layout.setWidth(std::max(1.0, width - 2 * LinePadding));
    // Empty text still takes one line, so a line height of 18 gives 18 + 16 = 34.
    double height = text_.empty() ? font_.lineHeight() : layout.size().height;
    return {width, std::ceil(height + 2 * VerticalInset)};
}

void FeedCellTextView::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (text_.empty()) return;
    gfx::TextLayout layout(content(), font_, textColor_);
    layout.setWidth(std::max(1.0, bounds().width() - 2 * LinePadding));
    context.drawText(layout, {LinePadding, VerticalInset});
}

}  // namespace murvel
