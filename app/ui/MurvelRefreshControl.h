// The lists' pull-to-refresh control showing the animated logo instead of a spinner: a 50 x 50 container with
// the mark and the ring follows the pull, centred in the pulled gap and growing with it.
#pragma once

#include <memory>

#include "base/Subscription.h"
#include "ui/MurvelAnimatedLoaderLayer.h"
#include "views/RefreshControl.h"

namespace murvel {

class MurvelRefreshControl : public views::RefreshControl {
public:
    // Use create(): the set-up needs the control owned.
    MurvelRefreshControl();
    static std::shared_ptr<MurvelRefreshControl> create();
    // Follows the application's activation and adds the logo's container at (0, 0).
    void initialize();

    static constexpr double kContainerSide = 50;

    const std::shared_ptr<views::View>& containerView() const { return containerView_; }
    const std::shared_ptr<MurvelAnimatedLoaderLayer>& murvelLayer1() const { return murvelLayer1_; }
    const std::shared_ptr<MurvelAnimatedLoaderLayer>& murvelLayer2() const { return murvelLayer2_; }
    // Vertical offset of the logo, set by the owner.
    double yOffset() const { return yOffset_; }
    void setYOffset(double yOffset) { yOffset_ = yOffset; }

    void willMoveToSuperview(views::View* newSuperview) override;
    void didMoveToSuperview() override;
    // The superview's content offset changed.
    void observeContentOffset();
    void applicationDidBecomeActive() { setNeedsLayout(); }
    void configureLayersAndStartAnimation(double duration);
    // Places and scales the logo for a pull of `pull` points.
    void centerAnimation(double pull);
    void layoutSubviews() override;

private:
    std::shared_ptr<views::View> containerView_;
    std::shared_ptr<MurvelAnimatedLoaderLayer> murvelLayer1_;
    std::shared_ptr<MurvelAnimatedLoaderLayer> murvelLayer2_;
    double yOffset_ = 0;
    base::Subscription becameActive_;
    base::Subscription contentOffset_;
};

}  // namespace murvel
