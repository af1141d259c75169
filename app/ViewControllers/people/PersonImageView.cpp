/*
 * Rounds the picture from its laid-out width and changes the priority of a linked constraint
 * whenever a picture is set or taken away.
 */
#include "ViewControllers/people/PersonImageView.h"

#include "views/LayoutConstraint.h"

namespace murvel {

PersonImageView::PersonImageView(std::shared_ptr<gfx::Image> image) : views::ImageView(std::move(image)) {
    setClipsToBounds(true);
    setContentMode(views::ContentMode::ScaleAspectFill);
}

void PersonImageView::setImage(std::shared_ptr<gfx::Image> image) {
    // Read before the move below, which can leave image null.
    const bool has = image != nullptr;
    views::ImageView::setImage(std::move(image));
    if (auto c = constraint.lock()) c->setPriority(has ? 750 : 250);
}

void PersonImageView::layoutSubviews() {
    views::ImageView::layoutSubviews();
    layer()->setCornerRadius(bounds().width() / 2);
}

}  // namespace murvel
