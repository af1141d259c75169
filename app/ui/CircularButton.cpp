/*
 * Recomputes the rounding from the current bounds; 40 x 40 gives radius 20.
 */
#include "ui/CircularButton.h"

namespace murvel {

void CircularButton::layoutSubviews() {
    Button::layoutSubviews();
    gfx::Rect b = bounds();
    layer()->setCornerRadius((b.size.width + b.size.height) / 4);
    setClipsToBounds(true);
}

}  // namespace murvel
