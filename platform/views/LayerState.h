// The animatable values of a layer. A layer keeps one as its model; its presentation is a copy with the
// running animations applied. Values are reached by key path ("position", "bounds.size", "opacity",
// "transform.rotation.z", "strokeEnd", ...), as animations name them.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "views/AnimatableValue.h"

namespace views {

struct LayerState {
    gfx::Rect bounds;
    gfx::Point position;
    gfx::Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    gfx::Transform3D transform;
    gfx::Transform3D sublayerTransform;
    double opacity = 1;
    gfx::Color backgroundColor = gfx::Color::clear();
    double cornerRadius = 0;
    double borderWidth = 0;
    gfx::Color borderColor = gfx::Color::black();
    gfx::Color shadowColor = gfx::Color::black();
    double shadowOpacity = 0;
    gfx::Size shadowOffset{0, -3};
    double shadowRadius = 3;
    gfx::Rect contentsRect{0, 0, 1, 1};
    // Shape layers.
    gfx::Color fillColor = gfx::Color::black();
    gfx::Color strokeColor = gfx::Color::clear();
    double lineWidth = 1;
    double strokeStart = 0;
    double strokeEnd = 1;
    // Values that views add for themselves (for example a blur's strength).
    std::map<std::string, AnimatableValue, std::less<>> extra;

    // The frame in the superlayer: the bounding box of the bounds placed at the position through the
    // transform around the anchor point.
    gfx::Rect frame() const;
    // The frame the layer has with the identity transform: where layout places it (a pop-in scale or any
    // other transform is drawn on top of it and leaves it alone).
    gfx::Rect layoutFrame() const;

    // Reads the value at `keyPath`; none for an unknown key path (extra values answer by name).
    AnimatableValue value(std::string_view keyPath) const;
    // Writes it; returns false for an unknown key path or a value of the wrong kind. Unknown names that
    // hold no dot are kept as extra values.
    bool setValue(std::string_view keyPath, const AnimatableValue& value);
};

}  // namespace views
