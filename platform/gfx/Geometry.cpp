/*
 * Does the arithmetic of rectangles, 2D affine transforms and 4x4 transforms, returning new values
 * and changing none in place. Points are row vectors, so a.concat(b) applies a first and then b.
 * The translated, scaled and rotated methods put the new step before the existing transform, so it
 * acts in local coordinates. Null rectangles are tested for first and kept apart from real ones,
 * and inverting a singular transform returns it unchanged. Both kinds of transform map a rectangle
 * through one shared bounding box template.
 */
#include "gfx/Geometry.h"

#include <algorithm>

namespace gfx {

// ---- Rect ----

Rect Rect::standardized() const {
    if (isNull()) return *this;
    return {minX(), minY(), width(), height()};
}

// Negative amounts grow the rectangle. From {0, 0, 10, 10}, insets 2 and 3 give {2, 3, 6, 4}; an
// inset of 5 leaves a zero size, and 6 would give -2, so the result is null.
Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

// Too large insets are not turned into null as in insetBy(): width 10 with left and right 6 gives
// width -2.
Rect Rect::inset(const EdgeInsets& e) const {
    if (isNull()) return *this;
    Rect r = standardized();
    return {r.origin.x + e.left, r.origin.y + e.top, r.size.width - e.left - e.right,
            r.size.height - e.top - e.bottom};
}

// Keeps the size as stored, without standardizing it.
Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

// Null is the neutral element, so a union can be built up starting from a null rectangle.
Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    // Strict, so rectangles that only touch give a zero-sized overlap and not null: x ranges 0 to
    // 10 and 10 to 20 meet at x 10 with width 0.
    if (x1 < x0 || y1 < y0) return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::intersects(const Rect& other) const {
    return !intersection(other).isEmpty();
}

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    // The far edges are excluded, so a point on the edge between two adjoining rectangles belongs
    // to just one of them. The overload for rectangles includes them, so a rectangle contains
    // itself.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    // Rounds the edges outwards, not the size: x 0.5 with width 1 covers 0 to 2, so the width
    // becomes 2.
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---- AffineTransform ----

AffineTransform AffineTransform::makeRotation(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

// Order matters: scale 2 and then translation 10 takes x 3 to 16, while the reverse order takes it
// to 26.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

// The offset goes through the existing transform: on a scale of 2, translating by 10 makes tx 20.
AffineTransform AffineTransform::translated(double x, double y) const {
    return makeTranslation(x, y).concat(*this);
}
AffineTransform AffineTransform::scaled(double sx, double sy) const {
    return makeScale(sx, sy).concat(*this);
}
AffineTransform AffineTransform::rotated(double radians) const {
    return makeRotation(radians).concat(*this);
}

bool AffineTransform::isInvertible() const {
    double det = a * d - b * c;
    // The finite test also rejects NaN, which would pass the comparison with 0.
    return det != 0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const {
    if (!isInvertible()) return *this;
    double det = a * d - b * c;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is undone through the inverted linear part: scale 2 with tx 10 inverts to scale
    // 0.5 with tx -5, which takes 16 back to 3.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

// A size is a difference between points, so the translation is left out; rotation can make a
// component negative.
Size AffineTransform::apply(Size s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

namespace {
// Works for any type with apply(Point). All four corners are needed because a rotation can make
// any of them the extreme: {0, 0, 10, 4} turned by 90 degrees becomes {-4, 0, 4, 10}, apart from
// rounding.
template <typename T>
Rect boundingBox(const T& t, const Rect& r) {
    if (r.isNull()) return r;
    Point corners[4] = {t.apply(Point{r.minX(), r.minY()}), t.apply(Point{r.maxX(), r.minY()}),
                        t.apply(Point{r.minX(), r.maxY()}), t.apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

Rect AffineTransform::apply(const Rect& r) const {
    return boundingBox(*this, r);
}

// ---- Transform3D ----

namespace {
using Matrix = double[4][4];

// Row by row, so that index i is row i / 4 and column i % 4: index 6 is m23. toArray() and
// fromArray() both depend on this order.
constexpr double Transform3D::*kMembers[16] = {
    &Transform3D::m11, &Transform3D::m12, &Transform3D::m13, &Transform3D::m14,
    &Transform3D::m21, &Transform3D::m22, &Transform3D::m23, &Transform3D::m24,
    &Transform3D::m31, &Transform3D::m32, &Transform3D::m33, &Transform3D::m34,
    &Transform3D::m41, &Transform3D::m42, &Transform3D::m43, &Transform3D::m44};

void toArray(const Transform3D& t, Matrix m) {
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = t.*kMembers[i];
}

Transform3D fromArray(const Matrix m) {
    Transform3D t;
    for (int i = 0; i < 16; ++i) t.*kMembers[i] = m[i / 4][i % 4];
    return t;
}
}  // namespace

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    // With row vectors the translation sits in the fourth row.
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double radians, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    // An axis without a usable length has no direction to normalise, so the default transform is
    // returned.
    if (len == 0 || !std::isfinite(len)) return {};
    x /= len;
    y /= len;
    z /= len;
    double s = std::sin(radians), c = std::cos(radians), k = 1 - c;
    // Row-vector form of the rotation matrix (the transpose of the column-vector Rodrigues matrix), so that a
    // rotation about z by a positive angle turns +x towards +y, like AffineTransform::makeRotation.
    Transform3D t;
    // For the axis (0, 0, 1) this gives m11 = c, m12 = s, m21 = -s and m33 = c + k = 1, the same
    // entries as the 2D rotation.
    t.m11 = c + x * x * k;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = x * y * k - z * s;
    t.m22 = c + y * y * k;
    t.m23 = y * z * k + x * s;
    t.m31 = x * z * k + y * s;
    t.m32 = y * z * k - x * s;
    t.m33 = c + z * z * k;
    return t;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

Transform3D Transform3D::concat(const Transform3D& then) const {
    Matrix x, y, r;
    toArray(*this, x);
    toArray(then, y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += x[i][k] * y[k][j];
            r[i][j] = sum;
        }
    return fromArray(r);
}

Transform3D Transform3D::translated(double tx, double ty, double tz) const {
    return makeTranslation(tx, ty, tz).concat(*this);
}
Transform3D Transform3D::scaled(double sx, double sy, double sz) const {
    return makeScale(sx, sy, sz).concat(*this);
}
Transform3D Transform3D::rotated(double radians, double x, double y, double z) const {
    return makeRotation(radians, x, y, z).concat(*this);
}

namespace {
// Gauss-Jordan inversion with partial pivoting; false when singular.
bool invert(const Matrix in, Matrix out) {
    // The left half starts as the input and the right half as the identity. The row operations
    // that reduce the left half to the identity turn the right half into the inverse.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = in[i][j];
            a[i][j + 4] = i == j ? 1 : 0;
        }
    for (int col = 0; col < 4; ++col) {
        // Takes the largest entry left in the column, which avoids dividing by a zero or tiny
        // diagonal, such as m11 after a quarter turn about z.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        // The limit is absolute: a scale of 1e-13 counts as singular here, though AffineTransform
        // accepts it.
        if (std::abs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[pivot][j]);
        // Copied first, because the loop overwrites a[col][col] with 1 while later columns still
        // need the old value; f below is copied for the same reason.
        double p = a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = a[i][j + 4];
    return true;
}
}  // namespace

bool Transform3D::isInvertible() const {
    Matrix m, inv;
    toArray(*this, m);
    return invert(m, inv);
}

Transform3D Transform3D::inverted() const {
    Matrix m, inv;
    toArray(*this, m);
    if (!invert(m, inv)) return *this;
    return fromArray(inv);
}

bool Transform3D::isAffine() const {
    // Compared exactly, so rounding noise in one of these entries is enough to make the answer
    // false.
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
           m43 == 0 && m44 == 1;
}

// Drops the z and perspective entries without a check, so the result is equivalent only when
// isAffine() holds.
AffineTransform Transform3D::toAffine() const {
    return {m11, m12, m21, m22, m41, m42};
}

// The point is taken at z = 0, so the third row plays no part. Dividing by w gives the
// perspective: with m14 = 0.5, m44 = 1 and the rest of that column 0, a point at x = 2 has w = 2
// and its coordinates are halved.
Point Transform3D::apply(Point p) const {
    double x = p.x * m11 + p.y * m21 + m41;
    double y = p.x * m12 + p.y * m22 + m42;
    double w = p.x * m14 + p.y * m24 + m44;
    // A point with w = 0 has no finite image, so the undivided coordinates are returned.
    if (w == 0) return {x, y};
    return {x / w, y / w};
}

Rect Transform3D::apply(const Rect& r) const {
    return boundingBox(*this, r);
}

}  // namespace gfx
