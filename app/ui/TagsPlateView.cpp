/*
 * Places token buttons from left to right in wrapping rows and sets the plate's height to fit.
 * CalculateSizeForTokens() repeats the same placing with measured sizes and no views, so the two
 * loops must be changed together. Buttons carry consecutive tags from FirstTag, by which
 * removeTagViews() finds them when the tokens are replaced.
 */
#include "ui/TagsPlateView.h"

namespace murvel {

TagsPlateView::TagsPlateView(const gfx::Rect& frame) : views::View(frame) {}

gfx::Size TagsPlateView::CalculateSizeForTokens(const std::vector<SearchTokenPtr>& tokens, double width,
                                                double inset) {
    double x = 5, y = 8, lastHeight = 20;
    int inRow = 0;
    for (const auto& token : tokens) {
        auto size = TagImageButton::calculateTagViewSizeForToken(token, token && token->isPredefinedTag());
        lastHeight = size.height;
        // The first button of a row is never wrapped, however wide. At width 200 with 60-point
        // buttons, x runs 5, 73, 141; the third needs 141 + 73 = 214 and starts a new row.
        if (inRow >= 1 && x + 8 + size.width + 5 > width) {
            inRow = 0;
            y += size.height + 8;
            x = 5;
        }
        x += size.width + 8;
        ++inRow;
    }
    // Keeps the inset free at the lower right: if the last row reaches into it, another row is
    // counted.
    if (x > width - 5 - inset) {
        y += lastHeight + 8;
        x = 5;
    }
    // With no tokens the height is 20 + 8 + 8 = 36, the same as layoutTagViews() gives an empty
    // plate.
    return {x, lastHeight + y + 8};
}

void TagsPlateView::setTagsWithTokens(const std::vector<SearchTokenPtr>& tokens,
                                      std::weak_ptr<TagImageButtonDelegate> delegate) {
    removeTagViews();
    int tag = FirstTag;
    for (const auto& token : tokens) {
        auto button = TagImageButton::create(token, delegate);
        button->setTag(tag++);
        addSubview(button);
    }
    layoutTagViews();
}

void TagsPlateView::removeTagViews() {
    for (int tag = FirstTag; tag <= LastTag; ++tag) {
        auto view = viewWithTag(tag);
        // Tags have no gaps, so the first one missing ends the search.
        if (!view) break;
        view->removeFromSuperview();
    }
}

void TagsPlateView::layoutTagViews() {
    const double width = frame().width();
    double x = 5, y = 8;
    int inRow = 0;
    std::shared_ptr<views::View> last;
    // Goes through every subview, tagged or not, so any other child added here is placed as a
    // button too.
    for (const auto& child : subviews()) {
        auto size = child->frame().size;
        if (inRow >= 1 && x + 8 + size.width + 5 > width) {
            inRow = 0;
            y += size.height + 8;
            x = 5;
        }
        child->setFrame({{x, y}, size});
        x += size.width + 8;
        ++inRow;
        last = child;
    }
    if (last && x > width - 5 - lowerRightInset_) {
        y += last->frame().height() + 8;
        last->setFrame({{5, y}, last->frame().size});
    }
    auto own = frame();
    own.size.height = y + 8 + (last ? last->frame().height() : 20);
    setFrame(own);
}

void TagsPlateView::layoutSubviews() {
    views::View::layoutSubviews();
    layoutTagViews();
}

}  // namespace murvel
