/*
 * Pins down the arithmetic of rectangles and of 2D and 3D transforms with small cases that can be
 * worked out by hand. The rectangle tests settle edge conventions: negative sizes, null against
 * merely empty, and which borders count as inside. The transform tests settle the order in which
 * chained calls act on a point, then check inverses, bounding boxes and the agreement between the
 * 2D and 3D forms. Results that pass through trigonometry or inversion are compared with a
 * tolerance, the simple ones exactly.
 */
#include "gfx/Geometry.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace gfx;

namespace {
constexpr double kPi = std::numbers::pi;

void expectNear(Point a, Point b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// Compares through the accessors, which read negative sizes standardized, so two rects covering
// the same area match even if their stored origins and sizes differ.
void expectNear(const Rect& a, const Rect& b, double eps = 1e-9) {
    EXPECT_NEAR(a.minX(), b.minX(), eps);
    EXPECT_NEAR(a.minY(), b.minY(), eps);
    EXPECT_NEAR(a.width(), b.width(), eps);
    EXPECT_NEAR(a.height(), b.height(), eps);
}
}  // namespace

TEST(RectTest, EdgesReadNegativeSizesStandardized) {
    // The width runs backwards from x = 10 to 6, so the middle is 8; y runs from 20 to 26, middle
    // 23.
    Rect r{10, 20, -4, 6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.midY(), 23);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.standardized(), (Rect{6, 20, 4, 6}));
}

TEST(RectTest, UnionIntersectionAndNull) {
    Rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, far{20, 20, 1, 1};
    EXPECT_EQ(a.unionWith(b), (Rect{0, 0, 15, 15}));
    EXPECT_EQ(a.intersection(b), (Rect{5, 5, 5, 5}));
    EXPECT_TRUE(a.intersects(b));

    // Null implies empty, but not the reverse: the zero rect below is empty without being null.
    EXPECT_TRUE(a.intersection(far).isNull());
    EXPECT_FALSE(a.intersects(far));
    EXPECT_TRUE(a.intersection(far).isEmpty());
    // The null rect is neutral for union.
    EXPECT_EQ(Rect::null().unionWith(b), b);
    EXPECT_EQ(b.unionWith(Rect::null()), b);
    // Touching edges share no area.
    EXPECT_FALSE(a.intersects(Rect{10, 0, 5, 5}));
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
}

TEST(RectTest, ContainsIsHalfOpen) {
    Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.99, 5}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, -0.01}));
    EXPECT_TRUE(r.contains(Rect{0, 0, 10, 10}));
    EXPECT_TRUE(r.contains(Rect{2, 2, 3, 3}));
    // The right edge would be 2 + 9 = 11, past 10. A rect sharing all edges is still contained,
    // unlike a point on the far edge.
    EXPECT_FALSE(r.contains(Rect{2, 2, 9, 3}));
    EXPECT_FALSE(Rect::null().contains(Point{}));
}

TEST(RectTest, InsetOffsetIntegral) {
    Rect r{10, 10, 20, 30};
    EXPECT_EQ(r.insetBy(2, 3), (Rect{12, 13, 16, 24}));
    EXPECT_EQ(r.insetBy(-2, -2), (Rect{8, 8, 24, 34}));
    // Taking 11 from both sides of a width of 20 leaves -2, which must give null and not a flipped
    // rect.
    EXPECT_TRUE(r.insetBy(11, 0).isNull());
    // The insets read top, left, bottom, right: x = 10 + 2, y = 10 + 1, width = 20 - 2 - 4, height
    // = 30 - 1 - 3.
    EXPECT_EQ(r.inset(EdgeInsets{1, 2, 3, 4}), (Rect{12, 11, 14, 26}));
    EXPECT_EQ(r.offsetBy(-10, 5), (Rect{0, 15, 20, 30}));
    EXPECT_EQ((Rect{0.5, 1.2, 2.0, 2.9}).integral(), (Rect{0, 1, 3, 4}));
    // Edges round outwards, not towards zero: y from -1.5 to -0.5 becomes -2 to 0.
    EXPECT_EQ((Rect{-0.5, -1.5, 1, 1}).integral(), (Rect{-1, -2, 2, 2}));
}

TEST(AffineTransformTest, ConcatenationOrder) {
    // translated() puts the translation before the existing transform, as the drawing platform does:
    // scale(2) then translate(10,0) means the point is moved in the scaled space.
    AffineTransform t = AffineTransform::makeScale(2, 2).translated(10, 0);
    expectNear(t.apply(Point{1, 1}), Point{22, 2});
    // concat applies the receiver first.
    AffineTransform u = AffineTransform::makeScale(2, 2).concat(AffineTransform::makeTranslation(10, 0));
    expectNear(u.apply(Point{1, 1}), Point{12, 2});
    // A quarter turn takes +x to +y.
    expectNear(AffineTransform::makeRotation(kPi / 2).apply(Point{1, 0}), Point{0, 1});
    // The last call acts first: (1, 1) scales to (2, 1), turns to (-2, -1), then moves to (3, 4).
    AffineTransform r = AffineTransform::identity().translated(5, 5).rotated(kPi).scaled(2, 1);
    expectNear(r.apply(Point{1, 1}), Point{3, 4});
}

TEST(AffineTransformTest, InverseSizesAndBoundingBox) {
    AffineTransform t = AffineTransform::makeTranslation(3, 4).rotated(0.7).scaled(2, 0.5);
    AffineTransform inv = t.inverted();
    expectNear(inv.apply(t.apply(Point{7, -3})), Point{7, -3});

    AffineTransform singular = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    // A singular transform comes back unchanged, so only isInvertible() tells a caller that no
    // inverse exists.
    EXPECT_EQ(singular.inverted(), singular);

    // A size has no position, so the translation drops out: 4 * 2 and 5 * 3.
    Size s = AffineTransform::makeTranslation(100, 100).scaled(2, 3).apply(Size{4, 5});
    EXPECT_EQ(s, (Size{8, 15}));

    // The corners land on (0, 0), (h, h), (0, 2h) and (-h, h), and the result is the box around
    // them.
    Rect box = AffineTransform::makeRotation(kPi / 4).apply(Rect{0, 0, 2, 2});
    double h = std::sqrt(2.0);
    expectNear(box, Rect{-h, 0, 2 * h, 2 * h});
    EXPECT_TRUE(AffineTransform().isIdentity());
}

TEST(Transform3DTest, AffineRoundTripAndRotations) {
    AffineTransform a = AffineTransform::makeTranslation(3, 4).rotated(0.3).scaled(2, 2);
    Transform3D t = Transform3D::makeAffine(a);
    EXPECT_TRUE(t.isAffine());
    EXPECT_EQ(t.toAffine(), a);
    expectNear(t.apply(Point{1, 2}), a.apply(Point{1, 2}));

    // Rotation about z agrees with the 2D rotation, and about y a half turn mirrors x.
    expectNear(Transform3D::makeRotation(kPi / 2, 0, 0, 1).apply(Point{1, 0}), Point{0, 1});
    expectNear(Transform3D::makeRotation(kPi, 0, 1, 0).apply(Point{2, 3}), Point{-2, 3});
    EXPECT_FALSE(Transform3D::makeRotation(0.5, 1, 0, 0).isAffine());
    // An axis of zero length gives no direction to turn about, so the result is the identity
    // whatever the angle.
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 0).isIdentity());

    // Same order rule as the 2D form.
    Transform3D chained = Transform3D::makeScale(2, 2, 1).translated(10, 0, 0);
    expectNear(chained.apply(Point{1, 1}), Point{22, 2});
}

TEST(Transform3DTest, PerspectiveAndInverse) {
    Transform3D p;
    p.m34 = -1.0 / 500;
    // Rotating about y brings one side nearer the eye: with perspective the near side grows.
    Transform3D t = p.rotated(kPi / 4, 0, 1, 0);
    EXPECT_FALSE(t.isAffine());
    // The turn leaves x at about ±70.7 and gives the two sides opposite depths, so the divisors
    // are about 1.14 and 0.86 and the heights about 88 and 116.
    Point right = t.apply(Point{100, 100});
    Point left = t.apply(Point{-100, 100});
    EXPECT_NE(std::abs(right.y), std::abs(left.y));
    Rect box = t.apply(Rect{-100, -100, 200, 200});
    EXPECT_LT(box.width(), 200);

    Transform3D m = Transform3D::makeTranslation(1, 2, 3).rotated(0.4, 1, 1, 0).scaled(2, 3, 4);
    Transform3D inv = m.inverted();
    Transform3D id = m.concat(inv);
    const double* expected[] = {&id.m11, &id.m22, &id.m33, &id.m44};
    for (const double* v : expected) EXPECT_NEAR(*v, 1, 1e-9);
    EXPECT_NEAR(id.m41, 0, 1e-9);
    EXPECT_NEAR(id.m12, 0, 1e-9);
    EXPECT_FALSE(Transform3D::makeScale(1, 0, 1).isInvertible());
}
