/*
 * Places buttons and their checkmarks by polar coordinates around the centre of the bounds, while
 * the rotation is a transform on the whole view and leaves that layout alone.
 */
#include "ui/CircularView.h"

#include <cmath>
#include <numbers>

namespace murvel {

void CircularView::setRotation(double halfTurns) {
    rotation_ = halfTurns;
    setTransform(gfx::AffineTransform::makeRotation(halfTurns * std::numbers::pi));
}

void CircularView::layoutSubviews() {
    View::layoutSubviews();
    const std::size_t n = buttons.size();
    if (n == 0) return;
    gfx::Rect b = bounds();
    const double cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    const double radius = b.size.width / 2 - centerX;
    // A single button sits at the start of the arc rather than dividing by zero.
    const double step = n > 1 ? 120.0 / static_cast<double>(n - 1) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Three buttons give a step of 60, so angles 30, 90 and 150, running from right to left.
        // The sine is subtracted because y grows downwards.
        const double a = (30 + static_cast<double>(i) * step) * std::numbers::pi / 180;
        if (buttons[i]) buttons[i]->setCenter({cx + radius * std::cos(a), cy - radius * std::sin(a)});
        if (i < checkmarks.size() && checkmarks[i] && buttons[i]) {
            // With radius 70, a button 40 wide and a checkmark 20 wide, d is 70 + 28.28 - 10 =
            // 88.28.
            const double d =
                radius + 0.7071 * buttons[i]->bounds().size.width - checkmarks[i]->bounds().size.width / 2;
            checkmarks[i]->setCenter({cx + d * std::cos(a), cy - d * std::sin(a)});
        }
    }
}

}  // namespace murvel
