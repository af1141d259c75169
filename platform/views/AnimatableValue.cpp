#include "views/AnimatableValue.h"

#include <cmath>
#include <numbers>

namespace views {
namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

using Decomposed = TransformParts;

// Column form [a c; b d] = R(angle) * [sx shear; 0 sy].
Decomposed decompose(const gfx::AffineTransform& m) {
    Decomposed r;
    r.tx = m.tx;
    r.ty = m.ty;
    r.sx = std::hypot(m.a, m.b);
    r.angle = r.sx == 0 ? 0 : std::atan2(m.b, m.a);
    double cs = std::cos(r.angle), sn = std::sin(r.angle);
    r.shear = m.c * cs + m.d * sn;
    r.sy = -m.c * sn + m.d * cs;
    return r;
}

gfx::AffineTransform recompose(const Decomposed& r) {
    double cs = std::cos(r.angle), sn = std::sin(r.angle);
    return {r.sx * cs, r.sx * sn, r.shear * cs - r.sy * sn, r.shear * sn + r.sy * cs, r.tx, r.ty};
}

gfx::Transform3D interpolateTransform(const gfx::Transform3D& a, const gfx::Transform3D& b, double t) {
    if (a.isAffine() && b.isAffine()) {
        Decomposed da = decompose(a.toAffine()), db = decompose(b.toAffine());
        double delta = db.angle - da.angle;
        if (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
        if (delta < -std::numbers::pi) delta += 2 * std::numbers::pi;
        Decomposed r{lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t), da.angle + delta * t,
                     lerp(da.sx, db.sx, t), lerp(da.sy, db.sy, t), lerp(da.shear, db.shear, t)};
        return gfx::Transform3D::makeAffine(recompose(r));
    }
    gfx::Transform3D r;
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    double* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(pa[i], pb[i], t);
    return r;
}

}  // namespace

TransformParts TransformParts::of(const gfx::AffineTransform& t) { return decompose(t); }
gfx::AffineTransform TransformParts::recompose() const { return views::recompose(*this); }

bool isNone(const AnimatableValue& v) { return std::holds_alternative<std::monostate>(v); }

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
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
            } else {
                return interpolateTransform(a, b, t);
            }
        },
        from);
}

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
                return gfx::Rect{a.origin + b.origin, gfx::Size{a.size.width + b.size.width, a.size.height + b.size.height}};
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return gfx::Color{a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
            } else {
                return a.concat(b);
            }
        },
        from);
}

}  // namespace views
