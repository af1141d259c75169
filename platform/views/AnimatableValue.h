// The values that layer animations carry and interpolate: numbers, points, sizes, rectangles, colours,
// transforms and paths (a shape layer's outline).
#pragma once

#include <variant>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "gfx/Path.h"

namespace views {

using AnimatableValue = std::variant<std::monostate, double, gfx::Point, gfx::Size, gfx::Rect, gfx::Color,
                                     gfx::Transform3D, gfx::Path>;

// The value `t` of the way from `from` to `to` (t may leave 0..1, as springs overshoot). Values of different
// kinds do not interpolate: the result is `to` once t >= 0.5, `from` before. Transforms interpolate through
// their translation, scale, rotation and the remaining matrix entries, so a rotation turns instead of
// shrinking. Paths of the same elements interpolate point by point; others jump like values of different
// kinds.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);
// The weighted sum of values of one kind (weights adding up to 1), as spline interpolation needs it: numbers,
// points, sizes, rectangles, colours and paths of the same elements. None for other kinds or mixed values.
AnimatableValue weightedSum(const AnimatableValue* values, const double* weights, size_t count);
// from + by, component by component (transforms: concatenated).
AnimatableValue addValues(const AnimatableValue& a, const AnimatableValue& b);
bool isNone(const AnimatableValue& v);

}  // namespace views

namespace views {

// A 2D transform split into translation, rotation (radians), scale and shear; recompose() gives it back.
struct TransformComponents {
    double tx = 0, ty = 0, angle = 0, sx = 1, sy = 1, shear = 0;
    static TransformComponents of(const gfx::AffineTransform& t);
    gfx::AffineTransform recompose() const;
};

}  // namespace views
