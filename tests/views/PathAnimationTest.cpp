// Animated outlines of shape layers, and the spline through keyframe values.
#include <gtest/gtest.h>

#include "ViewsFixture.h"
#include "views/BasicAnimation.h"
#include "views/KeyframeAnimation.h"
#include "views/ShapeLayer.h"

using namespace views;

namespace {

class PathAnimationTest : public views::test::ViewsTest {};

gfx::Path line(gfx::Point a, gfx::Point b) {
    gfx::Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

TEST_F(PathAnimationTest, CubicModePassesThroughTheKeyValuesOnASpline) {
    auto a = KeyframeAnimation::withKeyPath("opacity");
    a->values = {0.0, 10.0, 0.0, 10.0};
    a->calculationMode = "cubic";
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(std::get<double>(a->valueAt(i / 3.0, {})), i % 2 ? 10 : 0);
    // Half-way through the first segment the spline (end value doubled as its neighbour) is above the chord.
    EXPECT_DOUBLE_EQ(std::get<double>(a->valueAt(1 / 6.0, {})), 5.625);
    EXPECT_DOUBLE_EQ(std::get<double>(a->valueAt(0.5, {})), 5);
    // Values without a weighted sum (transforms) go linearly.
    a->values = {gfx::Transform3D::identity(),
                 gfx::Transform3D::makeAffine(gfx::AffineTransform::makeScale(3, 3))};
    EXPECT_DOUBLE_EQ(std::get<gfx::Transform3D>(a->valueAt(0.5, {})).m11, 2);
}

TEST_F(PathAnimationTest, PathsOfTheSameFormInterpolatePointByPoint) {
    AnimatableValue from = line({0, 0}, {10, 0}), to = line({10, 10}, {30, 20});
    auto mid = std::get<gfx::Path>(interpolate(from, to, 0.5)).elements();
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_EQ(mid[0].points[0], (gfx::Point{5, 5}));
    EXPECT_EQ(mid[1].points[0], (gfx::Point{20, 10}));
    // Different forms jump half-way.
    gfx::Path other = line({0, 0}, {1, 1});
    other.lineTo({2, 0});
    EXPECT_EQ(std::get<gfx::Path>(interpolate(from, other, 0.4)).elements().size(), 2u);
    EXPECT_EQ(std::get<gfx::Path>(interpolate(from, other, 0.6)).elements().size(), 3u);
}

TEST_F(PathAnimationTest, ShapeLayerDrawsTheAnimatedPath) {
    auto layer = ShapeLayer::create();
    EXPECT_FALSE(layer->drawsContent());
    auto a = BasicAnimation::withKeyPath("path");
    a->fromValue = line({0, 0}, {10, 0});
    a->toValue = line({0, 10}, {10, 10});
    a->duration = 1;
    layer->addAnimation(a, "");
    EXPECT_TRUE(layer->drawsContent());
    EXPECT_FALSE(layer->path());
    advance(0.5);
    EXPECT_EQ(layer->presentationPath()->bounds(), (gfx::Rect{0, 5, 10, 0}));
    advance(1);
    EXPECT_FALSE(layer->presentationPath());  // removed on completion: back to the model (none)
}

}  // namespace
