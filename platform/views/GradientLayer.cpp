/*
 * Paints a gradient whose two points are kept in unit coordinates and scaled to the bounds at each
 * draw; the setters here store a value and ask for a redraw.
 */
#include "views/GradientLayer.h"

#include "gfx/Context.h"

namespace views {

void GradientLayer::setColors(std::vector<gfx::Color> colors) {
    gradient_.colors = std::move(colors);
    setNeedsDisplay();
}

void GradientLayer::setLocations(std::vector<double> locations) {
    gradient_.locations = std::move(locations);
    setNeedsDisplay();
}

void GradientLayer::setStartPoint(gfx::Point p) {
    start_ = p;
    setNeedsDisplay();
}

void GradientLayer::setEndPoint(gfx::Point p) {
    end_ = p;
    setNeedsDisplay();
}

void GradientLayer::drawInContext(gfx::Context& context) {
    if (gradient_.colors.empty()) return;
    gfx::Size size = bounds().size;
    gfx::Point a{start_.x * size.width, start_.y * size.height};
    gfx::Point b{end_.x * size.width, end_.y * size.height};
    context.save();
    context.clipToRect({0, 0, size.width, size.height});
    if (type == "radial") {
        // The end point gives only the radius: with the default points in a 200 by 100 layer the
        // centre is (100, 0) and the radius 100.
        context.drawRadialGradient(gradient_, a, 0, a, a.distanceTo(b));
    } else {
        context.drawLinearGradient(gradient_, a, b);
    }
    context.restore();
}

}  // namespace views
