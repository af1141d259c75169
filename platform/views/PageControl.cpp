/*
 * Keeps a page count and a current page and draws them as a centred row of dots. The setters hold
 * the current page within the count, or at 0 when there are no pages. A tap goes through
 * setCurrentPage as well, and the event is sent only if the page really changed, so a tap past
 * either end is silent.
 */
#include "views/PageControl.h"

#include <algorithm>

#include "gfx/Context.h"

namespace views {

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    page = std::clamp(page, 0, std::max(0, pages_ - 1));
    if (page == current_) return;
    current_ = page;
    setNeedsDisplay();
}

gfx::Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, 0};
    return {pages * dotSize + (pages - 1) * dotSpacing + 16, 26};
}

void PageControl::endTracking(const Touch* touch) {
    if (!touch || !isTouchInside() || pages_ <= 1) return;
    gfx::Size size = bounds().size;
    double rowWidth = pages_ * dotSize + (pages_ - 1) * dotSpacing;
    // Centre of the current dot: 3 pages in a width of 55 make a row of 39 starting at 8, so dot 1
    // is centred at 8 + 16 + 3.5 = 27.5.
    double currentX = (size.width - rowWidth) / 2 + current_ * (dotSize + dotSpacing) + dotSize / 2;
    int before = current_;
    setCurrentPage(touch->locationInView(this).x < currentX ? current_ - 1 : current_ + 1);
    if (current_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (pages_ <= 0 || (hidesForSinglePage && pages_ == 1)) return;
    gfx::Size size = bounds().size;
    double rowWidth = pages_ * dotSize + (pages_ - 1) * dotSpacing;
    double x = (size.width - rowWidth) / 2;
    for (int i = 0; i < pages_; ++i, x += dotSize + dotSpacing) {
        context.setFillColor(i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        context.fillEllipse({x, (size.height - dotSize) / 2, dotSize, dotSize});
    }
}

}  // namespace views
