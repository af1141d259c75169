// A layer filled with a blend of two colours: the first at percentage 0, the second at 1, the CIELAB mix
// in between. The percentage is an animatable value of the layer ("percentage"): changed inside a view
// animation block it moves with the block's duration and curve, and every frame shows the mix at the
// percentage on screen then; changed outside one it shows at once. The model background colour is the
// colour of the latest percentage.
#pragma once

#include <memory>
#include <optional>

#include "gfx/Color.h"
#include "views/Layer.h"

namespace murvel {

class ColorLayer : public views::Layer {
public:
    static constexpr const char* percentageKey = "percentage";

    ColorLayer();

    double percentage() const;
    void setPercentage(double percentage);
    const std::optional<gfx::Color>& firstColor() const { return first_; }
    void setFirstColor(std::optional<gfx::Color> color) { first_ = color; }
    const std::optional<gfx::Color>& secondColor() const { return second_; }
    void setSecondColor(std::optional<gfx::Color> color) { second_ = color; }

    // The colour shown at `percentage`: the first colour exactly at or below 0, the second at or above 1,
    // their CIELAB mix between; nothing while a colour is missing.
    std::optional<gfx::Color> colorAt(double percentage) const;
    // The percentage on screen now.
    double presentedPercentage() const;

    bool drawsContent() const override { return first_ && second_; }
    bool cachesContent() const override { return false; }
    void drawInContext(gfx::Context& context) override;

private:
    std::optional<gfx::Color> first_;
    std::optional<gfx::Color> second_;
};

}  // namespace murvel
