// Plane geometry in points: Point, Size, Rect, EdgeInsets, the 2D AffineTransform and the 4x4 Transform3D
// used for rotations in depth and perspective.
#pragma once

#include <cmath>
#include <limits>

namespace gfx {

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x, double y) : x(x), y(y) {}
    static constexpr Point zero() { return {}; }

    constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator*(double s) const { return {x * s, y * s}; }
    constexpr Point& operator+=(Point o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Point& operator-=(Point o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Point&) const = default;

    double distanceTo(Point o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double width, double height) : width(width), height(height) {}
    static constexpr Size zero() { return {}; }

    constexpr Size operator*(double s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size&) const = default;
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double top, double left, double bottom, double right)
        : top(top), left(left), bottom(bottom), right(right) {}
    static constexpr EdgeInsets zero() { return {}; }
    constexpr bool operator==(const EdgeInsets&) const = default;
    constexpr double horizontal() const { return left + right; }
    constexpr double vertical() const { return top + bottom; }
};

// A rectangle; a negative width or height is allowed and read as its standardized form by the min/max
// helpers, as the drawing platform does. The null rectangle (no area, no position) is the result of an empty
// intersection.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin(x, y), size(width, height) {}
    static constexpr Rect zero() { return {}; }
    static constexpr Rect null() {
        return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0};
    }

    constexpr bool operator==(const Rect&) const = default;

    constexpr double x() const { return origin.x; }
    constexpr double y() const { return origin.y; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxX() const { return minX() + width(); }
    double maxY() const { return minY() + height(); }
    double midX() const { return minX() + width() / 2; }
    double midY() const { return minY() + height() / 2; }
    Point center() const { return {midX(), midY()}; }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    Rect standardized() const;
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;
    Rect unionWith(const Rect& other) const;
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Half-open: the min edges belong to the rectangle, the max edges do not.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    // Smallest rectangle with integral coordinates that contains this one.
    Rect integral() const;
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a, double b, double c, double d, double tx, double ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static constexpr AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double radians);

    constexpr bool operator==(const AffineTransform&) const = default;
    constexpr bool isIdentity() const { return *this == AffineTransform(); }

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // A translation, scale or rotation applied before this transform (the drawing-platform convention).
    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    bool isInvertible() const;
    // The inverse; a singular transform is returned unchanged.
    AffineTransform inverted() const;

    Point apply(Point p) const;
    // Sizes ignore the translation.
    Size apply(Size s) const;
    // Bounding box of the transformed corners.
    Rect apply(const Rect& r) const;
};

// 4x4 transform in the row-vector convention: a point [x y z 1] is multiplied from the left, so the
// translation sits in m41..m43 and perspective is set through m34 (usually -1/eyeDistance).
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // Rotation by `radians` about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D makeRotation(double radians, double x, double y, double z);
    static Transform3D makeAffine(const AffineTransform& t);

    constexpr bool operator==(const Transform3D&) const = default;
    bool isIdentity() const { return *this == Transform3D(); }

    // This transform followed by `then`.
    Transform3D concat(const Transform3D& then) const;
    // A translation, scale or rotation applied before this transform.
    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double radians, double x, double y, double z) const;
    bool isInvertible() const;
    // The inverse; a singular transform is returned unchanged.
    Transform3D inverted() const;

    bool isAffine() const;
    // The 2D part (m11, m12, m21, m22, m41, m42); exact only when isAffine().
    AffineTransform toAffine() const;

    // Point in the z = 0 plane, projected (divided by w).
    Point apply(Point p) const;
    // Bounding box of the projected corners.
    Rect apply(const Rect& r) const;
};

}  // namespace gfx
