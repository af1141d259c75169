/*
 * Follows the offset of the scroll view it is added to and starts at most one refresh per drag.
 * Joining a scroll view sets the frame and subscribes to offset changes, and the next move cancels
 * that subscription. One flag blocks the trigger while refreshing, the other until an offset
 * change arrives outside a drag.
 */
#include "views/RefreshControl.h"

#include "base/SharedSelf.h"
#include "views/ScrollView.h"

namespace views {

RefreshControl::RefreshControl() : spinner_(ActivityIndicator::create(ActivityIndicatorStyle::Gray)) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

// Called from code this sends no event; ValueChanged comes only from a pull.
void RefreshControl::beginRefreshing() {
    if (refreshing_) return;
    refreshing_ = true;
    spinner_->startAnimating();
}

void RefreshControl::endRefreshing() {
    if (!refreshing_) return;
    refreshing_ = false;
    spinner_->stopAnimating();
}

void RefreshControl::willMoveToSuperview(View*) {
    scrolling_.cancel();
}

void RefreshControl::didMoveToSuperview() {
    // Added here rather than while the control is built, when it is not yet owned and cannot be a superview.
    if (spinner_->superview().get() != this) insertSubview(spinner_, 0);
    auto scrollView = std::dynamic_pointer_cast<ScrollView>(superview());
    if (!scrollView) return;
    setFrame({0, -kHeight, scrollView->bounds().width(), kHeight});
    auto weak = base::weakSelf(this);
    scrolling_ = scrollView->observeContentOffset([weak] {
        if (auto self = weak.lock()) self->superviewDidScroll();
    });
}

void RefreshControl::layoutSubviews() {
    Control::layoutSubviews();
    spinner_->sizeToFit();
    gfx::Rect b = bounds();
    spinner_->setCenter({b.midX(), b.midY()});
}

void RefreshControl::superviewDidScroll() {
    auto scrollView = std::dynamic_pointer_cast<ScrollView>(superview());
    if (!scrollView) return;
    if (!scrollView->isDragging()) {
        pulledInThisDrag_ = false;
        return;
    }
    if (refreshing_ || pulledInThisDrag_) return;
    // With a top inset of 50, an offset of -150 is a pull of 100 and triggers, while -120 gives 70
    // and does not.
    double pull = -scrollView->contentOffset().y - scrollView->adjustedContentInset().top;
    if (pull < kTriggerDistance) return;
    pulledInThisDrag_ = true;
    beginRefreshing();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace views
