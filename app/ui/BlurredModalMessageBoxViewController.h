// A modal message box over a blurred picture of the screen behind it, taken each time it is about to
// appear.
#pragma once

#include <memory>

#include "ui/ModalMessageBoxViewController.h"

namespace views {
class ImageView;
}

namespace murvel {

class BlurredModalMessageBoxViewController : public ModalMessageBoxViewController {
public:
    std::shared_ptr<views::ImageView> blurView() const { return blurView_.lock(); }
    void setBlurView(const std::shared_ptr<views::ImageView>& view) { blurView_ = view; }

    void viewWillAppear(bool animated) override;

private:
    std::weak_ptr<views::ImageView> blurView_;
};

}  // namespace murvel
