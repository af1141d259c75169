// The reveal container's content view: the front view, and the rear and right views while their side is
// revealed. It places them for a position of the front (reading its controller's settings and position each
// time) or for a finger during a drag, with resistance beyond the reveal width.
#pragma once

#include <memory>

#include "views/View.h"

namespace murvel {

class KpRevealViewController;

class KpRevealView : public views::View {
public:
    // Use create(): the front view joins once the content view is owned.
    KpRevealView(const gfx::Rect& frame, std::weak_ptr<KpRevealViewController> controller);
    static std::shared_ptr<KpRevealView> create(const gfx::Rect& frame,
                                                std::weak_ptr<KpRevealViewController> controller);

    const std::shared_ptr<views::View>& frontView() const { return frontView_; }
    const std::shared_ptr<views::View>& rearView() const { return rearView_; }
    const std::shared_ptr<views::View>& rightView() const { return rightView_; }
    bool disableLayout() const { return disableLayout_; }
    void setDisableLayout(bool disable) { disableLayout_ = disable; }

    void reloadShadow();
    void prepareRearViewForPosition(int position);
    void prepareRightViewForPosition(int position);
    void unloadRearView();
    void unloadRightView();
    double frontLocationForPosition(int position) const;
    void dragFrontViewToXLocation(double x);
    void layoutSubviews() override;

    // The front view's shadow outline: its bounds while the front child shows, an empty rectangle otherwise.
    const gfx::Rect& frontShadowPath() const { return shadowPath_; }
    // The shadow as drawn: two bands along the front's left and right edges, in the front view's layer below
    // its content, which covers the rest of the shadow (hidden while the outline is empty or the shadow
    // clear). Drawn once for a size and moved with the front, so that the front's content is never drawn
    // as one picture to cast it.
    const std::shared_ptr<views::Layer>& frontEdgeShadow(bool left) const {
        return left ? leftShadow_ : rightShadow_;
    }

private:
    std::shared_ptr<KpRevealViewController> controller() const { return controller_.lock(); }
    void prepareSideView(std::shared_ptr<views::View>& side, int position);
    void layoutRearViewsForLocation(double x);
    void prepareForNewPosition(int position);
    double adjustedDragLocationForLocation(double x) const;
    void placeFrontShadow();

    std::weak_ptr<KpRevealViewController> controller_;
    std::shared_ptr<views::View> frontView_;
    std::shared_ptr<views::View> rearView_;
    std::shared_ptr<views::View> rightView_;
    bool disableLayout_ = false;
    gfx::Rect shadowPath_;
    std::shared_ptr<views::Layer> leftShadow_;
    std::shared_ptr<views::Layer> rightShadow_;
};

}  // namespace murvel
