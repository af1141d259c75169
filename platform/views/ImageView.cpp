/*
 * Chooses which of two images the view's layer shows as its contents; the setters store their
 * value and update() chooses again.
 */
#include "views/ImageView.h"

namespace views {

ImageView::ImageView(std::shared_ptr<gfx::Image> image) : View() {
    setUserInteractionEnabled(false);
    setImage(std::move(image));
    // Tests the member, since the parameter has been moved from and is null by now.
    if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::setImage(std::shared_ptr<gfx::Image> image) {
    image_ = std::move(image);
    update();
}

void ImageView::setHighlightedImage(std::shared_ptr<gfx::Image> image) {
    highlightedImage_ = std::move(image);
    update();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void ImageView::update() {
    // A highlighted view without a highlighted image keeps showing the normal one.
    layer()->setContents(highlighted_ && highlightedImage_ ? highlightedImage_ : image_);
}

gfx::Size ImageView::intrinsicContentSize() const {
    return image_ ? image_->size() : gfx::Size{-1, -1};
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    return image_ ? image_->size() : bounds().size;
}

}  // namespace views
