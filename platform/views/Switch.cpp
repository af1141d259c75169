#include "views/Switch.h"

#include "gfx/Context.h"

namespace views {

Switch::Switch(const gfx::Rect& frame) : Control(frame) {
    if (frame.size.isEmpty()) setFrame({frame.origin, sizeThatFits({})});
}

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch* touch) {
    if (!touch || !isTouchInside()) return;
    setOn(!on_);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b{{0, 0}, bounds().size};
    double radius = b.height() / 2;
    context.setFillColor(on_ ? onTintColor : gfx::Color::fromWhite(0.9));
    context.beginPath();
    context.addRoundedRect(b, radius);
    context.fillPath();
    double d = b.height() - 4;
    gfx::Rect thumb{on_ ? b.maxX() - d - 2 : 2, 2, d, d};
    context.setFillColor(isEnabled() ? thumbTintColor : thumbTintColor.withAlpha(0.5));
    context.fillEllipse(thumb);
}

}  // namespace views
