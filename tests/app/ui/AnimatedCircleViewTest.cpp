// The circle loader: stage timings on the manual clock, starts and stops at any moment, and the arc drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "ui/AnimatedCircleView.h"
#include "views/BasicAnimation.h"

namespace murvel {
namespace {

// Takes the circle loader through its stages on a manual clock: 0 at rest, 1 growing, 2 spinning
// and 3 shrinking. Growth passes into the spin by itself, the spin lasts until stopAnimation, and
// the end of the shrink returns to rest. The tests look up the running animations on the layer by
// key to check their end points and durations, and read the presentation for the value shown at
// that moment. The two counters record the start and end blocks. The arc's shape is tested apart
// from this, on a plain layer state.
class AnimatedCircleViewTest : public test::UiTest {
protected:
    std::shared_ptr<AnimatedCircleView> circle;
    int starts = 0, ends = 0;

    void SetUp() override {
        UiTest::SetUp();
        circle = AnimatedCircleView::create({0, 0, 40, 40});
        root->view()->addSubview(circle);
        circle->executeBeforeStart([this] { ++starts; }, [this] { ++ends; });
    }
    // Gives null when nothing runs under the key, which the tests use to show that an animation
    // was removed.
    std::shared_ptr<views::BasicAnimation> anim(const char* key) const {
        return std::dynamic_pointer_cast<views::BasicAnimation>(circle->layer()->animationForKey(key));
    }
    // A missing animation ends only this helper, not the calling test, which goes on after the
    // recorded failure.
    void expectAnim(const char* key, double from, double to, double duration) const {
        SCOPED_TRACE(key);
        auto a = anim(key);
        ASSERT_TRUE(a);
        EXPECT_NEAR(std::get<double>(a->fromValue), from, 1e-6);
        EXPECT_NEAR(std::get<double>(a->toValue), to, 1e-6);
        EXPECT_NEAR(a->duration, duration, 1e-6);
    }
    double shown(const char* key) const {
        return std::get<double>(circle->layer()->presentation().value(key));
    }
};

TEST_F(AnimatedCircleViewTest, FullCycleFromRest) {
    EXPECT_EQ(circle->stage(), 0);
    EXPECT_FALSE(circle->isUserInteractionEnabled());
    // Colour and width are set on the view first; startAnimation must have passed them to the
    // circle layer when it returns.
    circle->lineColor = gfx::Color{1, 0, 0, 1};
    circle->lineWidth = 3;
    circle->startAnimation();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(circle->stage(), 1);
    EXPECT_TRUE(circle->isAnimating());
    EXPECT_EQ(circle->circleLayer().strokeColor(), (gfx::Color{1, 0, 0, 1}));
    EXPECT_EQ(circle->circleLayer().lineWidth(), 3);
    expectAnim(AnimatedCircleView::kGrowLength, 0, 0.7, 1.7);
    expectAnim(AnimatedCircleView::kGrowAngle, 0, 1.7, 1.7);
    EXPECT_EQ(circle->circleLayer().length(), 0.7);  // the model holds the end values
    EXPECT_EQ(circle->circleLayer().angle(), 1.7);

    advance(0.85);
    EXPECT_NEAR(shown("length"), 0.35, 1e-6);  // linear
    advance(0.85);
    EXPECT_EQ(circle->stage(), 2);
    // The spin picks up at the angle where growth ended and adds one turn in a second. Growth also
    // covers 1.7 turns in 1.7 seconds, so the speed does not change at the switch.
    expectAnim(AnimatedCircleView::kSpin, 1.7, 2.7, 1);
    EXPECT_TRUE(std::isinf(anim(AnimatedCircleView::kSpin)->repeatCount));
    advance(10.25);
    // Ten whole repeats bring the angle back to 1.7, and the remaining quarter second adds 0.25.
    EXPECT_NEAR(shown("angle"), 1.95, 1e-6);  // one turn a second
    EXPECT_EQ(circle->stage(), 2);

    circle->stopAnimation();
    EXPECT_EQ(circle->stage(), 3);
    EXPECT_TRUE(circle->shouldStop());
    EXPECT_FALSE(anim(AnimatedCircleView::kSpin));
    expectAnim(AnimatedCircleView::kShrinkLength, 0.7, 0, 1.7);
    // The shrink starts from the shown angle, 1.95, so the arc does not jump, and turns on by 1.7
    // to 3.65.
    expectAnim(AnimatedCircleView::kShrinkAngle, 1.95, 3.65, 1.7);
    // Stops just short of the shrink's 1.7 seconds; the next 0.02 crosses the end.
    advance(1.69);
    EXPECT_EQ(circle->stage(), 3);  // the removed spin did not bring the growth or spin back
    EXPECT_EQ(ends, 0);
    advance(0.02);
    EXPECT_EQ(circle->stage(), 0);
    EXPECT_FALSE(circle->isAnimating());
    EXPECT_EQ(ends, 1);  // once, though both shrink animations stopped
    EXPECT_TRUE(circle->layer()->animationKeys().empty());
}

TEST_F(AnimatedCircleViewTest, StopDuringGrowthAndStartDuringShrink) {
    circle->startAnimation();
    advance(0.85);
    circle->stopAnimation();
    // The duration is one second plus the length still to cover: 1 + 0.35 here, and 1 + 0.7 for a
    // full arc.
    expectAnim(AnimatedCircleView::kShrinkLength, 0.35, 0, 1.35);
    EXPECT_FALSE(anim(AnimatedCircleView::kGrowLength));
    // The shrink is linear, so losing 0.15 of 0.35 takes that share of its 1.35 seconds.
    advance(0.15 / 0.35 * 1.35);  // shown length 0.2
    EXPECT_NEAR(shown("length"), 0.2, 1e-6);
    circle->startAnimation();
    EXPECT_EQ(starts, 1);  // no start block for a turn-around
    EXPECT_EQ(circle->stage(), 1);
    EXPECT_FALSE(anim(AnimatedCircleView::kShrinkLength));
    // Growth resumes from the shown 0.2, with 0.5 left to cover, so it takes 1 + 0.5 seconds.
    expectAnim(AnimatedCircleView::kGrowLength, 0.2, 0.7, 1.5);
    advance(0.01);
    EXPECT_EQ(circle->stage(), 1);  // the removed shrink ends nothing
    EXPECT_EQ(ends, 0);
    advance(1.5);
    EXPECT_EQ(circle->stage(), 2);
}

TEST_F(AnimatedCircleViewTest, CallsOutOfStageDoNothing) {
    circle->stopAnimation();  // at rest
    EXPECT_EQ(circle->stage(), 0);
    EXPECT_TRUE(circle->layer()->animationKeys().empty());
    circle->startAnimation();
    auto growth = anim(AnimatedCircleView::kGrowLength);
    circle->startAnimation();  // growing
    // Comparing the animation objects shows that the call did not replace the running one, which
    // would have restarted it.
    EXPECT_EQ(anim(AnimatedCircleView::kGrowLength), growth);
    // Two seconds is past the 1.7 of growth, so the circle is spinning.
    advance(2);
    circle->startAnimation();  // spinning
    EXPECT_EQ(starts, 1);
    circle->stopAnimation();
    auto shrink = anim(AnimatedCircleView::kShrinkLength);
    circle->stopAnimation();  // shrinking
    EXPECT_EQ(anim(AnimatedCircleView::kShrinkLength), shrink);
}

TEST_F(AnimatedCircleViewTest, ArcGeometry) {
    views::LayerState s;
    // The radius is half the size less the full line width, 20 - 3 = 17, so the arc runs between 3
    // and 37 on both axes.
    s.bounds = {0, 0, 40, 40};
    s.lineWidth = 3;
    auto at = [&](double length, double angle) {
        s.setValue("length", length);
        s.setValue("angle", angle);
        return AnimatedCircleLayer::arcPath(s);
    };
    // A zero length yields no path at all, so callers have to expect null.
    EXPECT_FALSE(at(0, 0));
    auto quarter = at(0.25, 0)->elements();  // 12 o'clock to 3 o'clock at radius 17
    EXPECT_NEAR(quarter.front().points[0].x, 20, 1e-2);
    EXPECT_NEAR(quarter.front().points[0].y, 3, 1e-2);
    // The last element is a curve, whose third point is where it ends.
    EXPECT_NEAR(quarter.back().points[2].x, 37, 1e-2);
    EXPECT_NEAR(quarter.back().points[2].y, 20, 1e-2);
    gfx::Rect half = at(0.5, 0.25)->bounds();  // 3 o'clock round the bottom to 9 o'clock
    EXPECT_NEAR(half.minX(), 3, 1e-2);
    EXPECT_NEAR(half.maxX(), 37, 1e-2);
    EXPECT_NEAR(half.minY(), 20, 1e-2);
    EXPECT_NEAR(half.maxY(), 37, 1e-2);
}

}  // namespace
}  // namespace murvel
