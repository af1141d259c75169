/*
 * Draws a wheel of fading spokes and lets its layer rotate the picture, so turning needs no
 * redraw; a new colour does, and setColor asks for one. Visibility follows animating_ and
 * hidesWhenStopped_ together: starting shows the view, while stopping, or changing the setting
 * when stopped, applies the hiding rule.
 */
#include "views/ActivityIndicator.h"

#include <cmath>
#include <numbers>

#include "gfx/Context.h"
#include "views/BasicAnimation.h"
#include "views/Layer.h"

namespace views {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : style_(style),
      color_(style == ActivityIndicatorStyle::Gray ? gfx::Color::gray() : gfx::Color::white()) {
    setFrame({{0, 0}, sizeThatFits({})});
    // A new indicator is stopped, so this matches hidesWhenStopped_, which starts out true.
    setHidden(true);
}

gfx::Size ActivityIndicator::sizeThatFits(gfx::Size) const {
    return style_ == ActivityIndicatorStyle::Large ? gfx::Size{37, 37} : gfx::Size{20, 20};
}

void ActivityIndicator::setColor(const gfx::Color& color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_) setHidden(hides);
}

void ActivityIndicator::startAnimating() {
    // A repeated start leaves the running turn alone instead of adding the animation again.
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    auto spin = BasicAnimation::withKeyPath("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = 2 * std::numbers::pi;
    spin->duration = 1;
    spin->repeatCount = Animation::infinity;
    layer()->addAnimation(spin, spinKey);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    layer()->removeAnimationForKey(spinKey);
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Size size = bounds().size;
    gfx::Point c{size.width / 2, size.height / 2};
    double outer = std::min(size.width, size.height) / 2;
    // In a 20 by 20 view outer is 10, so the spokes reach from 5 to 9 from the centre and are 2.2
    // wide.
    context.setLineWidth(outer * 0.22);
    context.setLineCap(gfx::LineCap::round);
    constexpr int spokes = 12;
    for (int i = 0; i < spokes; ++i) {
        double angle = 2 * std::numbers::pi * i / spokes;
        // Opacity climbs from a quarter of the colour's alpha at spoke 0 to all of it at spoke 11.
        context.setStrokeColor(color_.withAlpha(color_.alpha * (0.25 + 0.75 * i / (spokes - 1))));
        context.beginPath();
        context.moveTo({c.x + std::cos(angle) * outer * 0.5, c.y + std::sin(angle) * outer * 0.5});
        context.lineTo({c.x + std::cos(angle) * outer * 0.9, c.y + std::sin(angle) * outer * 0.9});
        context.strokePath();
    }
}

}  // namespace views
