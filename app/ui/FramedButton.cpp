#include "ui/FramedButton.h"

#include "gfx/Context.h"

namespace murvel {

gfx::Rect FramedButton::frameRect(const gfx::Rect& bounds) {
    // Corner centres lie 2 + 5/6 in from each edge: the path runs half a line width inside the bounds.
    return bounds.insetBy(LineWidth / 2, LineWidth / 2);
}

void FramedButton::drawRect(gfx::Context& context, const gfx::Rect&) {
    context.save();
    context.setStrokeColor(gfx::Color::white());
    context.setLineWidth(LineWidth);
    context.beginPath();
    context.addRoundedRect(frameRect(bounds()), CornerRadius);
    context.strokePath();
    context.restore();
    // A button draws nothing else itself: its title and image are subviews.
}

}  // namespace murvel
