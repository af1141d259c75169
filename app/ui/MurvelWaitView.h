// An overlay with the activity indicator, optionally on a white glow, centred on a chosen view (the overlay
// itself by default). The modal form covers its whole superview and takes the touches; the other is a small
// box twice the indicator's size that lets touches pass.
#pragma once

#include <memory>

#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"

namespace murvel {

class MurvelWaitView : public views::View {
public:
    // Use create(): the set-up needs the overlay owned.
    MurvelWaitView() = default;
    // The flags of create() and initWithGlow(), by name.
    static constexpr bool Glow = true, NoGlow = false;
    static constexpr bool Modal = true, NotModal = false;
    static std::shared_ptr<MurvelWaitView> create(bool glow, bool modal);
    // Zero frame, hidden until laid out in a superview; the indicator (on the glow) already running.
    void initWithGlow(bool glow, bool modal);

    bool makeModal() const { return makeModal_; }
    const std::shared_ptr<views::ImageView>& glowView() const { return glowView_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    // The view whose centre the indicator sits on; this overlay when none was chosen or it is gone.
    std::shared_ptr<views::View> centerView() const;
    gfx::Size indicatorSize() const { return indicatorSize_; }
    // Only stores the size; the next positioning uses it.
    void setIndicatorSize(gfx::Size size) { indicatorSize_ = size; }

    void useSolidColor(std::optional<gfx::Color> color) { activityIndicator_->useSolidColor(color); }
    void centerInParentFrame();
    void centerOnView(const std::shared_ptr<views::View>& view);
    // The indicator's size now: the glow becomes twice as large.
    void setSize(gfx::Size size);
    void removeWaitView();
    void positionInSuperview(const views::View& view);
    void willMoveToSuperview(views::View* newSuperview) override;
    void layoutSubviews() override;

private:
    bool makeModal_ = false;
    std::shared_ptr<views::ImageView> glowView_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::weak_ptr<views::View> centerView_;
    bool hasCenterView_ = false;
    gfx::Size indicatorSize_{45, 45};
};

}  // namespace murvel
