/*
 * Strokes a circular arc whose length and start are read from a layer state, in turns. The setters
 * store both values on the layer, and drawInContext takes the presentation state, has arcPath
 * build the path, and strokes it.
 */
#include "ui/AnimatedCircleLayer.h"

#include <cmath>

namespace murvel {

namespace {
// A value that does not hold a double reads as 0, which for the length means no arc.
double number(const views::LayerState& state, const char* key) {
    views::AnimatableValue v = state.value(key);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}
}  // namespace

AnimatedCircleLayer::AnimatedCircleLayer() {
    setLength(0);
    setAngle(0);
    setNeedsDisplay();
}

double AnimatedCircleLayer::length() const {
    return number(model(), "length");
}
double AnimatedCircleLayer::angle() const {
    return number(model(), "angle");
}

std::optional<gfx::Path> AnimatedCircleLayer::arcPath(const views::LayerState& state) {
    double length = number(state, "length"), angle = number(state, "angle");
    // Written as a negation so that NaN is refused too.
    if (!(length > 0)) return std::nullopt;
    double w = state.bounds.width(), h = state.bounds.height();
    double radius = w / 2 - state.lineWidth;
    gfx::Point center{w / 2, h / 2};
    // Angles grow clockwise on screen from 3 o'clock; the arc starts from 12 o'clock (270 degrees).
    double start = ((angle * 360 + 270) / 360) * 6.283185307;
    double end = ((length * 360 + angle * 360 + 270) / 360) * 6.283185307;
    gfx::Path path;
    path.moveTo({center.x + radius * std::cos(start), center.y + radius * std::sin(start)});
    path.arc(center, radius, start, end, true);
    return path;
}

void AnimatedCircleLayer::drawInContext(gfx::Context& context) {
    // The presentation state carries the animated values of this frame; length() and angle() read
    // the model.
    views::LayerState state = presentation();
    std::optional<gfx::Path> arc = arcPath(state);
    if (!arc || state.strokeColor.alpha <= 0 || state.lineWidth <= 0) return;
    context.setStrokeColor(state.strokeColor);
    context.setLineWidth(state.lineWidth);
    context.strokePath(*arc);
}

}  // namespace murvel
