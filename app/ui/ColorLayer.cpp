/*
 * Keeps the blend position as a keyed layer value, so it can animate, and turns it into a colour
 * when drawing. Setting the percentage stores the target and asks for a redraw; drawing then reads
 * the presented value, which may still be on its way there.
 */
#include "ui/ColorLayer.h"

#include <variant>

#include "gfx/Context.h"
#include "model/HTMLColor.h"
#include "views/View.h"

namespace murvel {

namespace {
double asDouble(const views::AnimatableValue& v) {
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}
}  // namespace

ColorLayer::ColorLayer() {
    // The starting value must not animate, even if the layer is created inside an animation block.
    views::View::performWithoutAnimation([this] { setValue(percentageKey, 0.0); });
}

double ColorLayer::percentage() const {
    return asDouble(value(percentageKey));
}

double ColorLayer::presentedPercentage() const {
    return asDouble(presentation().value(percentageKey));
}

void ColorLayer::setPercentage(double percentage) {
    setValue(percentageKey, percentage);
    setNeedsDisplay();
    // The model background follows at once; the frames in between are drawn from the presented percentage.
    if (auto color = colorAt(percentage)) {
        views::View::performWithoutAnimation([&] { setBackgroundColor(*color); });
    }
}

std::optional<gfx::Color> ColorLayer::colorAt(double percentage) const {
    if (!first_ || !second_) return std::nullopt;
    // Written as a negation so that NaN also yields the first colour.
    if (!(percentage > 0)) return first_;
    if (percentage >= 1) return second_;
    return HTMLColor::interpolateCIELABColor(*first_, *second_, static_cast<float>(percentage));
}

void ColorLayer::drawInContext(gfx::Context& context) {
    auto color = colorAt(presentedPercentage());
    if (!color) return;
    auto size = bounds().size;
    context.setFillColor(*color);
    context.beginPath();
    // The corner radius is the presented one too, so the fill follows a radius animation.
    context.addRoundedRect({0, 0, size.width, size.height}, presentation().cornerRadius);
    context.fillPath();
}

}  // namespace murvel
