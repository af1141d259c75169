// A view whose layer is a ColorLayer: its owner sets both colours, then the percentage, and later changes
// the percentage inside an animation block to blend from one colour to the other.
#pragma once

#include <memory>
#include <optional>

#include "ui/ColorLayer.h"
#include "views/View.h"

namespace murvel {

class ColorView : public views::View {
public:
    explicit ColorView(const gfx::Rect& frame = {});
    static std::shared_ptr<ColorView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<ColorView>(frame);
    }

    ColorLayer& colorLayer() const { return static_cast<ColorLayer&>(*layer()); }
    // Setting a colour hands it to the layer; it shows with the next percentage change.
    const std::optional<gfx::Color>& firstColor() const { return colorLayer().firstColor(); }
    void setFirstColor(std::optional<gfx::Color> color) { colorLayer().setFirstColor(color); }
    const std::optional<gfx::Color>& secondColor() const { return colorLayer().secondColor(); }
    void setSecondColor(std::optional<gfx::Color> color) { colorLayer().setSecondColor(color); }
    double percentage() const { return colorLayer().percentage(); }
    void setPercentage(double percentage) { colorLayer().setPercentage(percentage); }
};

}  // namespace murvel
