// A pull-to-refresh control for the top of a scroll view: added as the scroll view's subview, it sits in the
// strip above the content. Pulled down past the trigger distance while dragging, it starts refreshing (its
// spinner turns) and sends ValueChanged; the owner calls endRefreshing when the work is done. One pull starts
// one refresh: an owner that ends refreshing at once is not asked again until the finger has lifted.
#pragma once

#include <memory>

#include "base/Subscription.h"
#include "views/ActivityIndicator.h"
#include "views/Control.h"

namespace views {

class RefreshControl : public Control {
public:
    RefreshControl();
    static std::shared_ptr<RefreshControl> create() { return std::make_shared<RefreshControl>(); }

    static constexpr double kHeight = 60;
    static constexpr double kTriggerDistance = 80;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // The control's own spinner (a subview).
    const std::shared_ptr<ActivityIndicator>& spinner() const { return spinner_; }

    void willMoveToSuperview(View* newSuperview) override;
    void didMoveToSuperview() override;
    void layoutSubviews() override;

private:
    void superviewDidScroll();

    std::shared_ptr<ActivityIndicator> spinner_;
    base::Subscription scrolling_;
    bool refreshing_ = false;
    bool pulledInThisDrag_ = false;
};

}  // namespace views
