/*
 * Takes its size from the loaded picture and falls back to an empty one without it.
 */
#include "ui/UnderConstructionView.h"

namespace murvel {

UnderConstructionView::UnderConstructionView()
    : views::ImageView(gfx::Image::imageNamed("UnderConstruction")) {
    gfx::Size size = image() ? image()->size() : gfx::Size{0, 0};
    setFrame({10, 10, size.width, size.height});
    setUserInteractionEnabled(false);
}

}  // namespace murvel
