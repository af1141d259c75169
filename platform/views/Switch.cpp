/*
 * Runs the switch from one thumb position between 0 and 1. A flip changes the logical state at
 * once, while a tween moves the thumb after it and asks for redraws; drawing takes both the track
 * colour and the thumb's place from that position.
 */
#include "views/Switch.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "views/AnimatableValue.h"
#include "views/Tween.h"

namespace views {

Switch::Switch(const gfx::Rect& frame) : Control(frame) {
    // An empty size becomes the natural 51 by 31. During construction the call resolves to this
    // class's sizeThatFits, even for a subclass that overrides it.
    if (frame.size.isEmpty()) setFrame({frame.origin, sizeThatFits({})});
}

Switch::~Switch() = default;

void Switch::setOn(bool on, bool animated) {
    if (on_ == on) return;
    on_ = on;
    slide_.reset();
    double target = on ? 1 : 0;
    auto weak = base::weakSelf(this);
    // Without a usable weak reference the tween's callback could not reach the switch, so the
    // thumb jumps instead.
    if (!animated || !View::areAnimationsEnabled() || weak.expired()) {
        thumb_ = target;
        setNeedsDisplay();
        return;
    }
    // From wherever the thumb is now (a second flip turns it back mid-way).
    double from = thumb_;
    // Time shrinks with the way left: turned back at 0.4, the thumb needs 0.25 * 0.4 = 0.1 s to
    // reach 0.
    slide_ = Tween::start(slideDuration * std::abs(target - from), Tween::smoothStep,
                          [weak, from, target](double p) {
                              if (auto self = weak.lock()) {
                                  self->thumb_ = from + (target - from) * p;
                                  self->setNeedsDisplay();
                              }
                          });
}

void Switch::endTracking(const Touch* touch) {
    if (!touch || !isTouchInside()) return;
    setOn(!on_, true);
    // Sent after the flip, so handlers read the new isOn() although the thumb may still be
    // sliding.
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b{{0, 0}, bounds().size};
    double radius = b.height() / 2;
    // The track turns from grey to the on colour as the thumb moves.
    auto track = interpolate(gfx::Color::fromWhite(0.9), onTintColor, std::clamp(thumb_, 0.0, 1.0));
    context.setFillColor(std::get<gfx::Color>(track));
    context.beginPath();
    context.addRoundedRect(b, radius);
    context.fillPath();
    double d = b.height() - 4;
    // At 51 by 31 the thumb is 27 wide and its left edge travels from 2 to 22, keeping a margin of
    // 2.
    gfx::Rect thumb{2 + (b.width() - d - 4) * thumb_, 2, d, d};
    context.setFillColor(isEnabled() ? thumbTintColor : thumbTintColor.withAlpha(0.5));
    context.fillEllipse(thumb);
}

}  // namespace views
