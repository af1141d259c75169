/*
 * Does the arithmetic behind animated values: blending two, summing several by weight and adding
 * an offset. The public functions settle the kind of value first, then visit the variant and work
 * component by component; mismatched kinds give a fallback value. Affine transforms are taken
 * apart into TransformComponents, blended and put together again, while other matrices are blended
 * entry by entry. Path blending goes through weightedSum, which needs paths with matching
 * elements. Nothing here keeps state between calls.
 */
#include "views/AnimatableValue.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace views {
namespace {

// Does not clamp t, so 1.1 between 0 and 10 gives 11, which lets springs overshoot.
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

using Decomposed = TransformComponents;

// Column form [a c; b d] = R(angle) * [sx shear; 0 sy].
Decomposed decompose(const gfx::AffineTransform& m) {
    Decomposed r;
    r.tx = m.tx;
    r.ty = m.ty;
    // As a length, sx is never negative, so a mirror image ends up in sy: a horizontal flip (a =
    // -1, d = 1) becomes a half turn with sx 1 and sy -1.
    r.sx = std::hypot(m.a, m.b);
    // A first column of zeros has no direction. With angle 0 the second column passes unchanged
    // into shear and sy, so recompose still gives the same matrix.
    r.angle = r.sx == 0 ? 0 : std::atan2(m.b, m.a);
    double cs = std::cos(r.angle), sn = std::sin(r.angle);
    // Shear and sy are the second column turned back by the angle.
    r.shear = m.c * cs + m.d * sn;
    r.sy = -m.c * sn + m.d * cs;
    return r;
}

gfx::AffineTransform recompose(const Decomposed& r) {
    double cs = std::cos(r.angle), sn = std::sin(r.angle);
    return {r.sx * cs, r.sx * sn, r.shear * cs - r.sy * sn, r.shear * sn + r.sy * cs, r.tx, r.ty};
}

// Blending the entries of two rotations directly would shrink the picture midway, so affine pairs
// go through their components. If either matrix is not affine, both are blended entry by entry.
gfx::Transform3D interpolateTransform(const gfx::Transform3D& a, const gfx::Transform3D& b, double t) {
    if (a.isAffine() && b.isAffine()) {
        Decomposed da = decompose(a.toAffine()), db = decompose(b.toAffine());
        // Takes the shorter way round: from 170 to -170 degrees the difference of -340 becomes
        // +20. Both angles come from atan2, so one correction of a full turn is enough. Matrices a
        // full turn apart are equal and show no rotation at all.
        double delta = db.angle - da.angle;
        if (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
        if (delta < -std::numbers::pi) delta += 2 * std::numbers::pi;
        Decomposed r{lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t), da.angle + delta * t,
                     lerp(da.sx, db.sx, t), lerp(da.sy, db.sy, t), lerp(da.shear, db.shear, t)};
        return gfx::Transform3D::makeAffine(recompose(r));
    }
    gfx::Transform3D r;
    // Walks each matrix as sixteen consecutive doubles starting at m11, so the layout of
    // Transform3D must keep them together.
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    double* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(pa[i], pb[i], t);
    return r;
}

// Compares only the number and types of the elements; the points may differ, as they are what gets
// blended.
bool sameStructure(const std::vector<gfx::PathElement>& a, const std::vector<gfx::PathElement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type) return false;
    return true;
}

// Number of entries in an element's points array that carry data, so pathSum leaves the others
// alone.
int pointCount(gfx::PathElement::Type type) {
    switch (type) {
        case gfx::PathElement::Type::curveTo:
            return 3;
        case gfx::PathElement::Type::close:
            return 0;
        default:
            return 1;
    }
}

// Adds up value times weight, so 10 and 20 weighted 0.25 and 0.75 give 17.5. One value of another
// kind makes the whole sum empty.
template <class T>
std::optional<T> sumOf(const AnimatableValue* values, const double* weights, size_t count) {
    T r{};
    for (size_t i = 0; i < count; ++i) {
        const T* v = std::get_if<T>(&values[i]);
        if (!v) return std::nullopt;
        double w = weights[i];
        if constexpr (std::is_same_v<T, double>) {
            r += *v * w;
        } else if constexpr (std::is_same_v<T, gfx::Point>) {
            r = gfx::Point{r.x + v->x * w, r.y + v->y * w};
        } else if constexpr (std::is_same_v<T, gfx::Size>) {
            r = gfx::Size{r.width + v->width * w, r.height + v->height * w};
        } else if constexpr (std::is_same_v<T, gfx::Rect>) {
            r = gfx::Rect{r.origin.x + v->origin.x * w, r.origin.y + v->origin.y * w,
                          r.size.width + v->size.width * w, r.size.height + v->size.height * w};
        } else if constexpr (std::is_same_v<T, gfx::Color>) {
            r = gfx::Color{r.red + v->red * w, r.green + v->green * w, r.blue + v->blue * w,
                           r.alpha + v->alpha * w};
        }
    }
    return r;
}

std::optional<gfx::Path> pathSum(const AnimatableValue* values, const double* weights, size_t count) {
    std::vector<std::vector<gfx::PathElement>> all;
    for (size_t i = 0; i < count; ++i) {
        const gfx::Path* p = std::get_if<gfx::Path>(&values[i]);
        if (!p) return std::nullopt;
        all.push_back(p->elements());
        // Comparing with the first path is enough: paths that all match it also match one another.
        if (!sameStructure(all.front(), all.back())) return std::nullopt;
    }
    if (all.empty()) return std::nullopt;
    // The copy supplies the element types; the loop below replaces the points.
    std::vector<gfx::PathElement> out = all.front();
    for (size_t e = 0; e < out.size(); ++e) {
        for (int k = 0; k < pointCount(out[e].type); ++k) {
            gfx::Point sum;
            for (size_t i = 0; i < count; ++i) {
                sum.x += all[i][e].points[k].x * weights[i];
                sum.y += all[i][e].points[k].y * weights[i];
            }
            out[e].points[k] = sum;
        }
    }
    gfx::Path path;
    path.addElements(out);
    return path;
}

}  // namespace

// The first value chooses the kind, and the helpers check that the rest agree. The count must be
// tested before values[0] is read.
AnimatableValue weightedSum(const AnimatableValue* values, const double* weights, size_t count) {
    if (count == 0) return {};
    // Turns a failed sum into the empty value that isNone recognises.
    auto wrap = [](auto optional) -> AnimatableValue {
        if (!optional) return {};
        return *optional;
    };
    return std::visit(
        [&](const auto& first) -> AnimatableValue {
            using T = std::decay_t<decltype(first)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, gfx::Transform3D>) {
                return {};
            } else if constexpr (std::is_same_v<T, gfx::Path>) {
                return wrap(pathSum(values, weights, count));
            } else {
                return wrap(sumOf<T>(values, weights, count));
            }
        },
        values[0]);
}

TransformComponents TransformComponents::of(const gfx::AffineTransform& t) {
    return decompose(t);
}
gfx::AffineTransform TransformComponents::recompose() const {
    // Qualified to reach the free function; the plain name would find this member instead.
    return views::recompose(*this);
}

bool isNone(const AnimatableValue& v) {
    return std::holds_alternative<std::monostate>(v);
}

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
    // Past this line both variants hold the same type, so the std::get below cannot throw.
    if (from.index() != to.index()) return t >= 0.5 ? to : from;
    return std::visit(
        [&](const auto& a) -> AnimatableValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return a;
            } else if constexpr (std::is_same_v<T, double>) {
                return lerp(a, b, t);
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return gfx::Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect{lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                                 lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t)};
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return gfx::Color{lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t),
                                  lerp(a.alpha, b.alpha, t)};
            } else if constexpr (std::is_same_v<T, gfx::Path>) {
                AnimatableValue ends[2] = {a, b};
                double weights[2] = {1 - t, t};
                AnimatableValue r = weightedSum(ends, weights, 2);
                // An empty result means the paths' elements differ, so the value jumps halfway.
                if (isNone(r)) return t >= 0.5 ? b : a;
                return r;
            } else {
                return interpolateTransform(a, b, t);
            }
        },
        from);
}

// Returns from unchanged when the kinds differ.
AnimatableValue addValues(const AnimatableValue& from, const AnimatableValue& by) {
    if (from.index() != by.index()) return from;
    return std::visit(
        [&](const auto& a) -> AnimatableValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(by);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return a;
            } else if constexpr (std::is_same_v<T, double>) {
                return a + b;
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return a + b;
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size{a.width + b.width, a.height + b.height};
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect{a.origin + b.origin,
                                 gfx::Size{a.size.width + b.size.width, a.size.height + b.size.height}};
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return gfx::Color{a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
            } else if constexpr (std::is_same_v<T, gfx::Path>) {
                // Outlines have no offset to add, so by is ignored.
                return a;
            } else {
                // Concatenation depends on order: from stands on the left, by on the right.
                return a.concat(b);
            }
        },
        from);
}

}  // namespace views
