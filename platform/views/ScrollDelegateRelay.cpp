/*
 * Passes each scroll-view callback to the delegate that target_ yields at that moment, so a
 * replaced delegate needs no update here. The list's own hooks, didScroll_ and adjustTarget_, may
 * be empty and run before the delegate; target_ is called untested and must be set.
 */
#include "views/ScrollDelegateRelay.h"

namespace views {

void ScrollDelegateRelay::scrollViewDidScroll(ScrollView& s) {
    if (didScroll_) didScroll_();
    if (auto d = target_()) d->scrollViewDidScroll(s);
}
void ScrollDelegateRelay::scrollViewWillBeginDragging(ScrollView& s) {
    if (auto d = target_()) d->scrollViewWillBeginDragging(s);
}
void ScrollDelegateRelay::scrollViewWillEndDragging(ScrollView& s, gfx::Point velocity, gfx::Point& target) {
    // Both work on the caller's target by reference: the delegate sees the adjusted value and can
    // still change it.
    if (adjustTarget_) adjustTarget_(velocity, target);
    if (auto d = target_()) d->scrollViewWillEndDragging(s, velocity, target);
}
void ScrollDelegateRelay::scrollViewDidEndDragging(ScrollView& s, bool willDecelerate) {
    if (auto d = target_()) d->scrollViewDidEndDragging(s, willDecelerate);
}
void ScrollDelegateRelay::scrollViewWillBeginDecelerating(ScrollView& s) {
    if (auto d = target_()) d->scrollViewWillBeginDecelerating(s);
}
void ScrollDelegateRelay::scrollViewDidEndDecelerating(ScrollView& s) {
    if (auto d = target_()) d->scrollViewDidEndDecelerating(s);
}
void ScrollDelegateRelay::scrollViewDidEndScrollingAnimation(ScrollView& s) {
    if (auto d = target_()) d->scrollViewDidEndScrollingAnimation(s);
}
bool ScrollDelegateRelay::scrollViewShouldScrollToTop(ScrollView& s) {
    auto d = target_();
    // With no delegate, scrolling to the top is allowed.
    return !d || d->scrollViewShouldScrollToTop(s);
}
void ScrollDelegateRelay::scrollViewDidScrollToTop(ScrollView& s) {
    if (auto d = target_()) d->scrollViewDidScrollToTop(s);
}
std::shared_ptr<View> ScrollDelegateRelay::viewForZooming(ScrollView& s) {
    auto d = target_();
    return d ? d->viewForZooming(s) : nullptr;
}
void ScrollDelegateRelay::scrollViewDidZoom(ScrollView& s) {
    if (auto d = target_()) d->scrollViewDidZoom(s);
}

}  // namespace views
