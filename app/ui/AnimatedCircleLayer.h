// A shape layer that strokes one circular arc: `length` turns long (1 is the whole circle, 0 draws nothing),
// starting `angle` turns clockwise from 12 o'clock, with the layer's stroke colour and line width. Both
// values animate under the key paths "length" and "angle", and every frame draws them anew.
#pragma once

#include <memory>
#include <optional>

#include "views/ShapeLayer.h"

namespace murvel {

class AnimatedCircleLayer : public views::ShapeLayer {
public:
    AnimatedCircleLayer();
    static std::shared_ptr<AnimatedCircleLayer> layer() { return std::make_shared<AnimatedCircleLayer>(); }

    double length() const;
    void setLength(double length) { setValue("length", length); }
    double angle() const;
    void setAngle(double angle) { setValue("angle", angle); }

    // The arc for a layer state (its size, length, angle and line width); none when the length is not above
    // 0.
    static std::optional<gfx::Path> arcPath(const views::LayerState& state);

    void drawInContext(gfx::Context& context) override;
    bool drawsContent() const override { return true; }
};

}  // namespace murvel
