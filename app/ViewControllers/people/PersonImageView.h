// A round person picture: it clips to a circle of its width, and a layout constraint of its layout follows
// whether it has a picture (750 with one, 250 without).
#pragma once

#include <memory>

#include "views/ImageView.h"

namespace views {
class LayoutConstraint;
}

namespace murvel {

class PersonImageView : public views::ImageView {
public:
    explicit PersonImageView(std::shared_ptr<gfx::Image> image = nullptr);

    std::weak_ptr<views::LayoutConstraint> constraint;

    void setImage(std::shared_ptr<gfx::Image> image);
    void layoutSubviews() override;
};

}  // namespace murvel
