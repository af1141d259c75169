// Sits in a list view's scroll-view delegate slot: tells the list first that its content offset moved (so
// it lays out the cells that came into view), then hands every call on to the list's own delegate.
#pragma once

#include <functional>
#include <memory>

#include "views/ScrollView.h"

namespace views {

class ScrollDelegateRelay : public ScrollViewDelegate {
public:
    using TargetAdjuster = std::function<void(gfx::Point velocity, gfx::Point& targetContentOffset)>;
    // `adjustTarget`, when given, chooses where a glide ends before the delegate is asked.
    ScrollDelegateRelay(std::function<void()> didScroll,
                        std::function<std::shared_ptr<ScrollViewDelegate>()> target,
                        TargetAdjuster adjustTarget = nullptr)
        : didScroll_(std::move(didScroll)),
          target_(std::move(target)),
          adjustTarget_(std::move(adjustTarget)) {}

    void scrollViewDidScroll(ScrollView& s) override;
    void scrollViewWillBeginDragging(ScrollView& s) override;
    void scrollViewWillEndDragging(ScrollView& s, gfx::Point velocity,
                                   gfx::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ScrollView& s, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(ScrollView& s) override;
    void scrollViewDidEndDecelerating(ScrollView& s) override;
    void scrollViewDidEndScrollingAnimation(ScrollView& s) override;
    bool scrollViewShouldScrollToTop(ScrollView& s) override;
    void scrollViewDidScrollToTop(ScrollView& s) override;
    std::shared_ptr<View> viewForZooming(ScrollView& s) override;
    void scrollViewDidZoom(ScrollView& s) override;

private:
    std::function<void()> didScroll_;
    std::function<std::shared_ptr<ScrollViewDelegate>()> target_;
    TargetAdjuster adjustTarget_;
};

}  // namespace views
