/*
 * Lets the base class lay out first, then replaces the frames of image and title with a centred
 * stack.
 */
#include "ui/VerticalButton.h"

#include "gfx/TextLayout.h"

namespace murvel {

void VerticalButton::layoutSubviews() {
    Button::layoutSubviews();
    const gfx::Rect b = bounds();
    const double w = b.size.width, h = b.size.height;
    const auto& title = titleLabel();
    const auto& image = imageView();
    // The title as many lines as its text needs at the button's width.
    title->setNumberOfLines(0);
    title->setLineBreakMode(gfx::LineBreakMode::wordWrap);
    const gfx::Size t =
        title->text().empty() ? gfx::Size{} : gfx::TextLayout::measure(title->text(), title->font(), w);
    const gfx::Size i = image->frame().size;
    // With a height of 100, an image of 40 and a title of 20, the image starts at 15 and the title
    // at 65.
    const double imageY = (h - i.height - Gap - t.height) / 2;
    image->setFrame({{(w - i.width) / 2, imageY}, i});
    title->setFrame({{(w - t.width) / 2, imageY + i.height + Gap}, t});
}

}  // namespace murvel
