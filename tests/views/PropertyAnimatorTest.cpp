/*
 * Drives a view's properties through an animator by scrubbing, running, reversing and stopping it,
 * with the fixture's clock moved by hand. Two values are compared throughout: the model value on
 * the view, which takes the target as soon as the animator becomes active, and the layer's
 * presentation value, which follows the fraction complete. The curves are linear, so each expected
 * number is a plain interpolation between start and target.
 */
#include <gtest/gtest.h>

#include "ViewsFixture.h"
#include "views/PropertyAnimator.h"
#include "views/View.h"

using namespace views;

namespace {

class PropertyAnimatorTest : public views::test::ViewsTest {};

TEST_F(PropertyAnimatorTest, ScrubbingMovesThePresentationAndStartRunsToTheEnd) {
    auto v = View::create();
    auto animator = PropertyAnimator::create(0.5, AnimationCurve::Linear, [&] { v->setAlpha(0); });
    std::vector<AnimatingPosition> ends;
    animator->addCompletion([&](AnimatingPosition p) { ends.push_back(p); });
    EXPECT_EQ(v->alpha(), 1);  // blocks wait until the animator becomes active
    animator->setFractionComplete(0.4);
    EXPECT_EQ(animator->state(), AnimatingState::Active);
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.6, 1e-9);
    advance(5);  // held: nothing moves, nothing ends
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.6, 1e-9);
    EXPECT_TRUE(ends.empty());
    animator->setFractionComplete(0.8);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.2, 1e-9);
    animator->startAnimation();
    // Only the remaining fifth of the half second is left to run, 0.1 s, so 0.05 s takes the
    // fraction from 0.8 to 0.9.
    advance(0.05);
    EXPECT_NEAR(animator->fractionComplete(), 0.9, 1e-9);
    advance(0.05);
    EXPECT_EQ(ends, std::vector<AnimatingPosition>{AnimatingPosition::End});
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(animator->state(), AnimatingState::Inactive);
}

TEST_F(PropertyAnimatorTest, ReversedRunEndsAtTheStartWithTheModelPutBack) {
    auto v = View::create({0, 0, 10, 10});
    auto animator = PropertyAnimator::create(1, AnimationCurve::Linear, [&] {
        v->setAlpha(0.2);
        v->setCenter({100, 5});
    });
    // Starts as a value the test does not expect, so the check for Start passes only if the
    // completion has run.
    AnimatingPosition end = AnimatingPosition::Current;
    animator->addCompletion([&](AnimatingPosition p) { end = p; });
    animator->setFractionComplete(0.5);
    animator->setReversed(true);
    animator->startAnimation();
    // Running backwards from 0.5 for a quarter of the one second reaches fraction 0.25: 1 - 0.8 *
    // 0.25 = 0.8.
    advance(0.25);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.8, 1e-9);
    advance(0.25);
    EXPECT_EQ(end, AnimatingPosition::Start);
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_EQ(v->center(), gfx::Point(5, 5));
    EXPECT_TRUE(v->layer()->animationKeys().empty());
}

TEST_F(PropertyAnimatorTest, StopLeavesValuesWhereTheyAreAndFinishReportsThePosition) {
    auto v = View::create();
    auto animator = PropertyAnimator::create(1, AnimationCurve::Linear, [&] { v->setAlpha(0); });
    std::vector<AnimatingPosition> ends;
    animator->addCompletion([&](AnimatingPosition p) { ends.push_back(p); });
    animator->startAnimation();
    advance(0.3);
    // With false the animator rests in Stopped, the values reached are written to the model, and
    // the completion waits for finishAnimation.
    animator->stopAnimation(false);
    EXPECT_EQ(animator->state(), AnimatingState::Stopped);
    EXPECT_NEAR(v->alpha(), 0.7, 1e-9);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.7, 1e-9);
    animator->finishAnimation(AnimatingPosition::Current);
    EXPECT_EQ(ends, std::vector<AnimatingPosition>{AnimatingPosition::Current});
    advance(1);
    EXPECT_EQ(ends.size(), 1u);

    // Stopped without finishing: no completion at all.
    auto quiet = PropertyAnimator::create(1, AnimationCurve::Linear, [&] { v->setAlpha(1); });
    bool called = false;
    quiet->addCompletion([&](AnimatingPosition) { called = true; });
    quiet->startAnimation();
    advance(0.5);
    quiet->stopAnimation(true);
    advance(1);
    EXPECT_FALSE(called);
    // The second animator began at the 0.7 left by the first, and half-way to 1 is 0.85.
    EXPECT_NEAR(v->alpha(), 0.85, 1e-9);
}

TEST_F(PropertyAnimatorTest, BlockAnimationsInsideAnAnimatorFollowItsTimeLine) {
    auto v = View::create();
    auto animator = PropertyAnimator::create(1, AnimationCurve::Linear);
    animator->addAnimations([&] { v->setAlpha(0); }, 0.5);  // second half only
    animator->setFractionComplete(0.25);
    EXPECT_EQ(v->layer()->presentation().opacity, 1);
    // The block's own progress is (0.75 - 0.5) / 0.5 = 0.5, so the opacity is half-way from 1 to
    // 0.
    animator->setFractionComplete(0.75);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.5, 1e-9);
}

}  // namespace
