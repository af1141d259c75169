/*
 * Checks how views and bare layers animate, by starting an animation, moving time on with
 * advance() or stepFrames() and reading what is on screen through presentation(). The model value
 * changes at once, so a test can compare the two. Completion blocks and delegates write into
 * locals of the test, which shows whether they ran, in what order and with which finished flag.
 * The times in a test add up: every advance() goes on from where the last one stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/BasicAnimation.h"
#include "views/DisplayLink.h"
#include "views/KeyframeAnimation.h"
#include "views/SpringTiming.h"
#include "views/Transaction.h"
#include "views/View.h"

using namespace views;

namespace {

class AnimationTest : public views::test::ViewsTest {};

TEST_F(AnimationTest, RemovingAViewEndsItsAnimationsUnfinished) {
    auto parent = View::create({0, 0, 200, 200});
    auto v = View::create({0, 0, 100, 100});
    auto inner = View::create({0, 0, 10, 10});
    v->addSubview(inner);
    parent->addSubview(v);
    std::vector<bool> completions;
    // Both changes belong to one block, one on the view to be removed and one on its subview, so a
    // single completion has to stand for two animations on two layers.
    View::animate(
        1.0,
        [&] {
            v->setAlpha(0);
            inner->setCenter({50, 50});
        },
        [&](bool finished) { completions.push_back(finished); });
    advance(0.3);
    // Only the outer view is removed. The subview stays attached to it, yet its animation must end
    // as well, or the shared completion could not run.
    v->removeFromSuperview();
    // A short step before the check leaves room for the completion to arrive after
    // removeFromSuperview() has returned.
    advance(0.05);
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_TRUE(inner->layer()->animationKeys().empty());
    // With the animation gone the screen value falls back to the model, which setAlpha(0) had
    // already set, instead of staying where the fade was at 0.3 s.
    EXPECT_EQ(v->layer()->presentation().opacity, 0);
    // Goes past the time the animation would have ended, to catch a second completion.
    advance(1);
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(AnimationTest, BlockAnimationChangesModelAtOnceAndPresentationOverTime) {
    auto v = View::create({0, 0, 100, 100});
    std::vector<bool> completions;
    View::animate(
        1.0, 0, AnimationOption::CurveLinear,
        [&] {
            v->setAlpha(0);
            v->setCenter({150, 50});
        },
        [&](bool finished) { completions.push_back(finished); });

    EXPECT_EQ(v->alpha(), 0);                          // model
    EXPECT_EQ(v->layer()->presentation().opacity, 1);  // on screen, not yet moved
    advance(0.25);
    // A quarter of a linear second: opacity is 1 - 0.25 = 0.75, and the centre, going from x = 50
    // to 150, is at 50 + 0.25 * 100 = 75.
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.75, 1e-9);
    EXPECT_NEAR(v->layer()->presentation().position.x, 75, 1e-9);
    EXPECT_TRUE(completions.empty());
    advance(0.75);
    EXPECT_EQ(completions, std::vector<bool>{true});
    // The comparison can be exact: the animation is off the layer, so this reads the model value
    // and no interpolated one.
    EXPECT_EQ(v->layer()->presentation().opacity, 0);
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    advance(1);
    EXPECT_EQ(completions.size(), 1u);  // once only
}

TEST_F(AnimationTest, CurvesShapeTheProgress) {
    struct Case {
        AnimationOptions option;
        double atQuarter;
    };
    for (auto c : {Case{AnimationOption::CurveLinear, 0.25},
                   Case{AnimationOption::CurveEaseIn, TimingFunction::easeIn().evaluate(0.25)},
                   Case{AnimationOption::CurveEaseOut, TimingFunction::easeOut().evaluate(0.25)},
                   Case{AnimationOption::CurveEaseInOut, TimingFunction::easeInEaseOut().evaluate(0.25)}}) {
        // A new view for each curve starts at alpha 1, so no case begins from the end value of the
        // one before.
        auto v = View::create();
        View::animate(1, 0, c.option, [&] { v->setAlpha(0); });
        advance(0.25);
        // Opacity runs from 1 down to 0, so 1 - opacity is the progress of the curve itself.
        EXPECT_NEAR(1 - v->layer()->presentation().opacity, c.atQuarter, 1e-6);
        advance(1);
    }
    // The named curves bend the way their names say.
    EXPECT_LT(TimingFunction::easeIn().evaluate(0.25), 0.25);
    EXPECT_GT(TimingFunction::easeOut().evaluate(0.25), 0.25);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-6);
    EXPECT_NEAR(TimingFunction(0.25, 0.1, 0.25, 1).evaluate(1), 1, 1e-9);
}

TEST_F(AnimationTest, CompletionsRunInOrderOfEndingAndDelayHoldsTheStartValue) {
    auto a = View::create(), b = View::create(), c = View::create();
    std::vector<std::string> order;
    View::animate(
        0.5, [&] { a->setAlpha(0); }, [&](bool) { order.push_back("a"); });
    // Here the arguments are duration, delay and options. The end is at 0.1 + 0.2 = 0.3 s, between
    // c at 0.25 s and a at 0.5 s, so the order of ending differs from the order of starting.
    View::animate(
        0.2, 0.1, 0, [&] { b->setAlpha(0); }, [&](bool) { order.push_back("b"); });
    View::animate(
        0.25, [&] { c->setAlpha(0); }, [&](bool) { order.push_back("c"); });
    advance(0.05);
    EXPECT_EQ(b->layer()->presentation().opacity, 1);  // still in its delay
    advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(AnimationTest, NewAnimationOfSameKeyReplacesOldAndStartsFromScreenValue) {
    auto v = View::create();
    std::vector<std::string> log;
    View::animate(
        1, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(0); },
        [&](bool f) { log.push_back(std::string("first ") + (f ? "true" : "false")); });
    advance(0.5);
    // Alpha is back at 1 in the model, but the new animation must start from the 0.5 on screen.
    // Replacing the old one ends it, hence "first false" in the log.
    View::animate(
        1, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(1); },
        [&](bool f) { log.push_back(std::string("second ") + (f ? "true" : "false")); });
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.5, 1e-9);  // no jump
    advance(0.5);
    // Half of the way from 0.5 to 1 is 0.75. Had the second animation started from the old model
    // value 0, this would read 0.5.
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.75, 1e-9);
    advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"first false", "second true"}));
}

TEST_F(AnimationTest, BlockWithoutChangesOrOutsideAnimationCompletesWithoutAnimating) {
    auto v = View::create();
    int calls = 0;
    View::animate(
        0.3, [] {},
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++calls;
        });
    EXPECT_EQ(calls, 0);  // never inside the call
    // No time is advanced: with nothing to animate, the completion doesn't wait for the 0.3 s,
    // only for the queued work to run.
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    v->setAlpha(0.5);  // outside a block: no animation on a view's layer
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    // The outer call wins over the animate() nested in it, so alpha changes without an animation
    // being added.
    View::performWithoutAnimation([&] { View::animate(1, [&] { v->setAlpha(0); }); });
    EXPECT_TRUE(v->layer()->animationKeys().empty());
}

TEST_F(AnimationTest, SpringOvershootsAndSettlesAtTheTarget) {
    auto v = View::create({0, 0, 10, 10});
    bool done = false;
    // The numbers are duration 0.7, delay 0, damping ratio 0.5, initial velocity 0 and no options.
    // A ratio below 1 is what makes the view swing past its target.
    View::animateWithSpring(
        0.7, 0, 0.5, 0, 0,
        [&] {
            v->setCenter({100, 0});
        },
        [&](bool) { done = true; });
    double maxX = 0;
    // Stepping frame by frame catches the peak, which one long advance() would skip. At sixty
    // frames a second, 45 frames are 0.75 s, just over the duration of 0.7 s.
    for (int i = 0; i < 45; ++i) {
        stepFrames(1);
        maxX = std::max(maxX, v->layer()->presentation().position.x);
    }
    EXPECT_GT(maxX, 100.5);  // underdamped: goes past the target
    EXPECT_TRUE(done);
    EXPECT_EQ(v->layer()->presentation().position.x, 100);
    // The solution itself: critically damped never overshoots; settles within the duration given.
    auto critical = SpringTiming::forDuration(0.5, 1, 0);
    // value() is progress, with 1 as the target; the 1e-12 only absorbs rounding.
    for (double t = 0; t < 0.5; t += 0.01) EXPECT_LE(critical.value(t), 1 + 1e-12);
    EXPECT_NEAR(critical.value(0.5), 1, 0.01);
    // Settling may take at most a tenth longer than the 0.6 s asked for.
    EXPECT_LE(SpringTiming::forDuration(0.6, 0.7, 0.6).settlingDuration(), 0.66);
    // Initial velocity gives a head start.
    EXPECT_GT(SpringTiming::forDuration(1, 1, 5).value(0.05), SpringTiming::forDuration(1, 1, 0).value(0.05));
}

TEST_F(AnimationTest, TransformAnimationTurnsThroughTheRotation) {
    auto v = View::create({0, 0, 10, 10});
    // The transform must be interpolated by its parts, not by its matrix entries. Halfway, the
    // angle is pi / 3, the scale (1 + 0.3) / 2 = 0.65 and the shift 300 / 2 = 150. Averaging the
    // entries would give an angle of about 17 degrees and a scale of about 0.44.
    auto target = gfx::AffineTransform::identity().translated(0, 300).scaled(0.3, 0.3).rotated(
        2 * std::numbers::pi / 3);
    View::animate(1, 0, AnimationOption::CurveLinear, [&] { v->setTransform(target); });
    advance(0.5);
    auto mid = v->layer()->presentation().transform.toAffine();
    auto parts = TransformComponents::of(mid);
    EXPECT_NEAR(parts.angle, std::numbers::pi / 3, 1e-9);
    EXPECT_NEAR(parts.sx, 0.65, 1e-9);
    EXPECT_NEAR(parts.ty, 150, 1e-9);
}

TEST_F(AnimationTest, KeyframeBlocksChainTheirChanges) {
    auto v = View::create();
    bool done = false;
    View::animateKeyframes(
        1, 0, AnimationOption::CurveLinear,
        [&] {
            // Start and length are fractions of the whole duration. The second keyframe starts
            // from the 0.2 the first one left, not from the alpha before the call.
            View::addKeyframe(0, 0.5, [&] { v->setAlpha(0.2); });
            View::addKeyframe(0.5, 0.5, [&] { v->setAlpha(1); });
        },
        [&](bool) { done = true; });
    // The last keyframe leaves alpha where it began, so the model shows no net change, yet the
    // steps in between must still play.
    EXPECT_EQ(v->alpha(), 1);
    advance(0.25);
    // Halfway through the first keyframe: 1 - 0.5 * 0.8 = 0.6.
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.6, 1e-9);
    advance(0.25);
    EXPECT_NEAR(v->layer()->presentation().opacity, 0.2, 1e-9);
    advance(0.5);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, LayerAnimationsTimingRepeatAutoreverseAndFill) {
    auto layer = Layer::create();
    // Logs start and stop with the key path, and tells an animation that ran to its end from one
    // that was taken off early.
    struct Recorder : AnimationDelegate {
        std::vector<std::string> events;
        void animationDidStart(Animation& a) override { events.push_back("start " + a.keyPath); }
        void animationDidStop(Animation& a, bool f) override {
            events.push_back("stop " + a.keyPath + (f ? " finished" : " removed"));
        }
    };
    auto recorder = std::make_shared<Recorder>();

    auto spin = BasicAnimation::withKeyPath("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = std::numbers::pi;
    spin->duration = 1;
    // The animation starts 0.5 s from now. Two repeats, each 1 s forward and 1 s back, take 4 s,
    // so it ends 4.5 s after being added, which is what the advances below add up to: 0.4 + 0.6 +
    // 1.0 + 2.5.
    spin->beginTime = currentMediaTime() + 0.5;
    spin->repeatCount = 2;
    spin->autoreverses = true;
    spin->delegate = recorder;
    layer->addAnimation(spin, "spin");
    advance(0.4);
    // Only 0.4 s have passed, so even the start must not have been reported.
    EXPECT_TRUE(recorder->events.empty());
    advance(0.6);  // 0.5 s into the first forward pass
    EXPECT_NEAR(TransformComponents::of(layer->presentation().transform.toAffine()).angle,
                std::numbers::pi / 2, 1e-9);
    advance(1.0);  // half-way back
    EXPECT_NEAR(TransformComponents::of(layer->presentation().transform.toAffine()).angle,
                std::numbers::pi / 2, 1e-9);
    advance(2.5);
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"start transform.rotation.z", "stop transform.rotation.z finished"}));
    EXPECT_TRUE(layer->presentation().transform.isIdentity());  // removed: back to the model

    // Fill forwards, kept on the layer: the end value stays on screen while the model is unchanged.
    auto fade = BasicAnimation::withKeyPath("opacity");
    // No fromValue is given; the end value alone is enough to define the fade.
    fade->toValue = 0.25;
    fade->duration = 0.5;
    fade->fillMode = FillMode::Forwards;
    // This goes together with the fill mode: once the animation was removed, the screen would show
    // the model's opacity of 1 again.
    fade->removedOnCompletion = false;
    layer->addAnimation(fade, "fade");
    advance(1);
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_EQ(layer->presentation().opacity, 0.25);
    EXPECT_NE(layer->animationForKey("fade"), nullptr);

    // Keyframes with key times and per-segment pacing; "by" values add to "from".
    auto path = KeyframeAnimation::withKeyPath("position.x");
    path->values = {0.0, 100.0, 50.0};
    // The first segment takes 0.8 s from 0 to 100, the second 0.2 s from 100 to 50. At 0.4 s the
    // value is halfway up, 50; at 0.9 s it is halfway down, 75. Even spacing of the three values
    // would give 80 and 60.
    path->keyTimes = {0, 0.8, 1};
    path->duration = 1;
    layer->addAnimation(path, "path");
    advance(0.4);
    EXPECT_NEAR(layer->presentation().position.x, 50, 1e-9);
    advance(0.5);
    EXPECT_NEAR(layer->presentation().position.x, 75, 1e-9);
    auto by = BasicAnimation::withKeyPath("position.y");
    by->fromValue = 10.0;
    by->byValue = 20.0;
    by->duration = 1;
    // The run is from 10 to 10 + 20 = 30, so halfway it shows 20.
    layer->addAnimation(by, "by");
    advance(0.5);
    EXPECT_NEAR(layer->presentation().position.y, 20, 1e-9);
}

TEST_F(AnimationTest, LayerTimeHoldsAndResumesItsOwnAndItsSublayersAnimations) {
    auto parent = View::create({0, 0, 200, 200});
    auto child = View::create({0, 0, 10, 10});
    parent->addSubview(child);
    std::vector<bool> completions;
    View::animate(
        1.0, 0, AnimationOption::CurveLinear, [&] { child->setAlpha(0); },
        [&](bool finished) { completions.push_back(finished); });
    advance(0.25);
    Layer& layer = *parent->layer();
    // The layer's own time at the moment of the hold. It is needed again on resuming, so it must
    // be read before speed and offset change.
    const double paused = layer.convertTime(currentMediaTime(), nullptr);
    // With speed 0 the layer's time no longer follows the clock, and the offset pins it at the
    // moment of the hold. The sublayer takes its time from this layer, so its fade stays at 0.75
    // for the whole 10 s.
    layer.setSpeed(0);
    layer.setTimeOffset(paused);
    advance(10);
    EXPECT_NEAR(child->layer()->presentation().opacity, 0.75, 1e-9);
    EXPECT_TRUE(completions.empty());

    layer.setSpeed(1);
    layer.setTimeOffset(0);
    // Speed, offset and begin time must be reset before the next conversion, because all of them
    // enter into convertTime(). The difference to the held time is then the 10 s on hold, and as
    // begin time it shifts the layer back by just that much.
    layer.setBeginTime(0);
    layer.setBeginTime(layer.convertTime(currentMediaTime(), nullptr) - paused);
    EXPECT_NEAR(child->layer()->convertTime(currentMediaTime(), nullptr), paused, 1e-9);
    advance(0.5);
    // The hold doesn't count: 0.25 + 0.5 = 0.75 of the fade is done.
    EXPECT_NEAR(child->layer()->presentation().opacity, 0.25, 1e-9);
    advance(0.25);
    EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(AnimationTest, StandAloneLayersAnimateImplicitlyUnlessActionsAreDisabled) {
    auto parent = Layer::create();
    auto child = Layer::create();
    child->setOpacity(0.5);  // not in a tree yet: no animation
    EXPECT_TRUE(child->animationKeys().empty());
    parent->addSublayer(child);
    // Now that the layer has a parent, the same setter adds an animation by itself, under the name
    // of the property.
    child->setOpacity(0);
    EXPECT_EQ(child->animationKeys(), std::vector<std::string>{"opacity"});
    advance(0.125);
    EXPECT_GT(child->presentation().opacity, 0);
    advance(0.2);
    EXPECT_EQ(child->presentation().opacity, 0);

    bool completed = false;
    Transaction::begin();
    // Must come before the property is set, since the setter is what would add the animation.
    Transaction::setDisableActions(true);
    child->setOpacity(1);
    Transaction::commit();
    EXPECT_TRUE(child->animationKeys().empty());

    Transaction::begin();
    // Duration and completion block are set before the change they are to cover. The block waits
    // for the animation started in this transaction: not yet run at 0.9 s, run at 1.0 s.
    Transaction::setAnimationDuration(1);
    Transaction::setCompletionBlock([&] { completed = true; });
    child->setValue("strokeEnd", 0.0);
    Transaction::commit();
    advance(0.9);
    EXPECT_FALSE(completed);
    advance(0.1);
    EXPECT_TRUE(completed);
}

TEST_F(AnimationTest, DisplayLinkTicksAtSixtyHertzUntilPausedOrInvalidated) {
    std::vector<double> stamps;
    double start = currentMediaTime();
    auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp() - start); });
    link->start();
    advance(0.1);
    // Six ticks at 1/60 s fill 0.1 s, the last one at 6/60. The check is an ASSERT because back()
    // on an empty vector is undefined.
    ASSERT_EQ(stamps.size(), 6u);
    EXPECT_NEAR(stamps.back(), 0.1, 1e-6);
    link->setPaused(true);
    advance(0.1);
    EXPECT_EQ(stamps.size(), 6u);
    link->setPaused(false);
    advance(1.0 / 60);
    // One frame gives one tick: those missed during the pause are not made up for.
    EXPECT_EQ(stamps.size(), 7u);
    link->invalidate();
    advance(0.1);
    EXPECT_EQ(stamps.size(), 7u);
}

}  // namespace
