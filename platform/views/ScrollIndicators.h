// The scroll indicators a scroll view flashes to hint that it holds more than it shows: thin rounded bars by
// its right and bottom edges, as long as the visible part of the content is to the whole, placed for the
// content offset. They lie over the content (subviews of the scroll view, moved with every change of the
// offset), stay for a moment, fade out and are taken away.
#pragma once

#include <memory>

#include "base/Subscription.h"
#include "views/ScrollView.h"

namespace views {

class ScrollIndicator : public View {
public:
    static constexpr double kThickness = 3;
    static constexpr double kMargin = 2.5;
    static constexpr double kMinimumLength = 36;
    static constexpr double kHold = 0.75;
    static constexpr double kFadeDuration = 0.3;

    ScrollIndicator(ScrollView& scrollView, bool vertical);
    bool isVertical() const { return vertical_; }
    // Places the bar for the scroll view's offset, size and insets; `besideOther` leaves the corner free for
    // the bar of the other direction.
    void place(bool besideOther);

private:
    friend void flashScrollIndicators(ScrollView& scrollView);
    ScrollView* scrollView_;
    bool vertical_;
    unsigned flash_ = 0;
    base::Subscription offsetObservation_;
};

// Shows the indicators of the directions the content scrolls in (those the scroll view's flags allow), then
// fades them out after kHold seconds. A flash while one runs starts it over.
void flashScrollIndicators(ScrollView& scrollView);
// The bar a scroll view shows for a direction while it flashes, or none.
std::shared_ptr<ScrollIndicator> shownScrollIndicator(const ScrollView& scrollView, bool vertical);

}  // namespace views
