/*
 * Shows, places and removes the bars of a scroll view. flashScrollIndicators() adds a bar for each
 * direction that needs one, or reuses the one still shown, places both and starts the fade. While
 * a bar is there, its observation places the bars again at each change of offset, because they are
 * subviews and would otherwise scroll away with the content. The bars are found by type among the
 * subviews.
 */
#include "views/ScrollIndicators.h"

#include <algorithm>

#include "views/Layer.h"

namespace views {

ScrollIndicator::ScrollIndicator(ScrollView& scrollView, bool vertical)
    : View(gfx::Rect{}), scrollView_(&scrollView), vertical_(vertical) {
    setUserInteractionEnabled(false);
    setBackgroundColor(gfx::Color(0, 0, 0, 0.35));
    layer()->setCornerRadius(kThickness / 2);
}

void ScrollIndicator::place(bool besideOther) {
    const ScrollView& scroll = *scrollView_;
    gfx::Rect b = scroll.bounds();
    gfx::EdgeInsets inset = scroll.adjustedContentInset();
    gfx::Point low = scroll.minimumContentOffset(), high = scroll.maximumContentOffset();
    double corner = besideOther ? kThickness + kMargin : 0;
    // Along the bar's direction: where the view starts, its length, the content's length and the offset.
    double start = vertical_ ? b.minY() + inset.top : b.minX() + inset.left;
    double visible = vertical_ ? b.height() : b.width();
    double track = std::max(0.0, visible - (vertical_ ? inset.top + inset.bottom : inset.left + inset.right) -
                                     2 * kMargin - corner);
    double content = vertical_ ? scroll.contentSize().height + inset.top + inset.bottom
                               : scroll.contentSize().width + inset.left + inset.right;
    double at = vertical_ ? b.origin.y : b.origin.x, from = vertical_ ? low.y : low.x,
           to = vertical_ ? high.y : high.x;
    // Pulled past an edge, the bar shortens by as much.
    double beyond = std::max({0.0, from - at, at - to});
    double length = content > 0 ? track * visible / content : track;
    // The track has the last word over the minimum: a track of 20 gives a bar of 20, not 36.
    // Pulled 30 past an edge, a bar of 158 shrinks to 128.
    length = std::min(track, std::max(kMinimumLength, length - beyond));
    double progress = to > from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 0.0;
    // Worked through for a view 400 high, content 1000, no insets and no second bar: the track is
    // 395 and the bar 158. At offset 300 of 600 progress is 0.5, so the bar starts at 300 + 2.5 +
    // 118.5 = 421 in the content's coordinates.
    double along = start + kMargin + progress * (track - length);
    if (vertical_) {
        setFrame({b.maxX() - inset.right - kMargin - kThickness, along, kThickness, length});
    } else {
        setFrame({along, b.maxY() - inset.bottom - kMargin - kThickness, length, kThickness});
    }
}

std::shared_ptr<ScrollIndicator> shownScrollIndicator(const ScrollView& scrollView, bool vertical) {
    for (const auto& sub : scrollView.subviews()) {
        auto bar = std::dynamic_pointer_cast<ScrollIndicator>(sub);
        if (bar && bar->isVertical() == vertical) return bar;
    }
    return nullptr;
}

namespace {

void placeScrollIndicators(ScrollView& scrollView) {
    auto vertical = shownScrollIndicator(scrollView, true),
         horizontal = shownScrollIndicator(scrollView, false);
    for (const auto& bar : {vertical, horizontal}) {
        if (!bar) continue;
        bar->place(vertical && horizontal);
        // Content added since the last placement would otherwise cover the bar.
        scrollView.bringSubviewToFront(bar.get());
    }
}

}  // namespace

void flashScrollIndicators(ScrollView& scrollView) {
    gfx::Size shown = scrollView.bounds().size, content = scrollView.contentSize();
    // Compares bare sizes; insets alone do not call for a bar.
    const bool wanted[2] = {scrollView.showsVerticalScrollIndicator && content.height > shown.height,
                            scrollView.showsHorizontalScrollIndicator && content.width > shown.width};
    std::shared_ptr<ScrollIndicator> bars[2];
    for (int i = 0; i < 2; ++i) {
        bool vertical = i == 0;
        bars[i] = shownScrollIndicator(scrollView, vertical);
        if (!wanted[i]) {
            if (bars[i]) bars[i]->removeFromSuperview();
            bars[i] = nullptr;
            continue;
        }
        if (!bars[i]) {
            bars[i] = std::make_shared<ScrollIndicator>(scrollView, vertical);
            scrollView.addSubview(bars[i]);
            // Every move of the content moves the bars with it.
            std::weak_ptr<View> weakScroll = scrollView.weak_from_this();
            // The bar holds this observation and the scroll view holds the bar, so the callback
            // takes a weak reference to avoid a cycle.
            bars[i]->offsetObservation_ = scrollView.observeContentOffset([weakScroll] {
                if (auto scroll = std::static_pointer_cast<ScrollView>(weakScroll.lock()))
                    placeScrollIndicators(*scroll);
            });
        }
        bars[i]->setAlpha(1);
        // Numbers the flash so that an earlier fade's completion can tell it is out of date:
        // flashed twice, the first completion carries 1, finds 2 and leaves the bar to the second.
        ++bars[i]->flash_;
    }
    placeScrollIndicators(scrollView);
    for (const auto& bar : bars) {
        if (!bar) continue;
        std::weak_ptr<ScrollIndicator> weak = bar;
        unsigned flash = bar->flash_;
        View::animate(
            ScrollIndicator::kFadeDuration, ScrollIndicator::kHold, AnimationOption::CurveEaseOut,
            [bar] { bar->setAlpha(0); },
            [weak, flash](bool) {
                auto shown = weak.lock();
                if (!shown || shown->flash_ != flash) return;  // flashed again meanwhile
                shown->offsetObservation_.cancel();
                shown->removeFromSuperview();
            });
    }
}

}  // namespace views
