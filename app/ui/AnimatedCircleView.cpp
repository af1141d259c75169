/*
 * Moves an arc layer through growing, spinning and shrinking by adding linear animations, with
 * stage_ and shouldStop_ deciding what a finished animation may do next. Growth leads to the spin
 * through its completion, while stopAnimation freezes the arc as shown and starts the shrink,
 * whose completion returns to rest. The grow and shrink stages also write the end values to the
 * model.
 */
#include "ui/AnimatedCircleView.h"

#include "base/SharedSelf.h"
#include "views/BasicAnimation.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Runs a stage's completion when one of its animations stops. It holds the view weakly: the spin repeats
// for ever, and an animation keeps its delegate until it stops.
class StageDelegate : public views::AnimationDelegate {
public:
    explicit StageDelegate(std::function<void()> completion) : completion_(std::move(completion)) {}
    // Ignores whether the animation finished or was removed, so completions must check the view's
    // state themselves.
    void animationDidStop(views::Animation&, bool) override {
        if (completion_) completion_();
    }

private:
    std::function<void()> completion_;
};

double shown(const views::LayerState& state, const char* key) {
    views::AnimatableValue v = state.value(key);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}

}  // namespace

AnimatedCircleView::AnimatedCircleView(const gfx::Rect& frame)
    : views::View(frame, std::make_shared<AnimatedCircleLayer>()) {
    layer()->setContentsScale(views::Screen::main().scale());
    setUserInteractionEnabled(false);
}

// Both blocks are replaced together and stay set for later runs.
void AnimatedCircleView::executeBeforeStart(std::function<void()> startBlock,
                                            std::function<void()> endBlock) {
    startBlock_ = std::move(startBlock);
    endBlock_ = std::move(endBlock);
}

void AnimatedCircleView::addStageAnimation(const char* keyPath, double from, double to, double duration,
                                           double repeatCount, const char* key,
                                           const std::function<void()>& completion) {
    auto a = views::BasicAnimation::withKeyPath(keyPath);
    a->fromValue = from;
    a->toValue = to;
    a->duration = duration;
    a->repeatCount = repeatCount;
    // Linear timing keeps the turning even: growth covers 1.7 turns in 1.7 s, the same speed as
    // the spin's one turn a second.
    a->timingFunction = views::TimingFunction::linear();
    a->delegate = std::make_shared<StageDelegate>(completion);
    layer()->addAnimation(a, key);
}

void AnimatedCircleView::stageGrowing(std::function<void()> completion) {
    AnimatedCircleLayer& l = circleLayer();
    double length = l.length(), angle = l.angle();
    // The less there is to grow, the shorter it takes: from 0 it lasts 1.7 s, from 0.3 it lasts
    // 1.4 s.
    addStageAnimation("length", length, 0.7, 1.7 - length, 0, kGrowLength, completion);
    // The model takes the end value, so the arc stays at 0.7 once the animation is gone.
    l.setLength(0.7);
    addStageAnimation("angle", angle, angle + 1.7, 1.7, 0, kGrowAngle, completion);
    l.setAngle(angle + 1.7);
}

void AnimatedCircleView::stageSpinning(std::function<void()> completion) {
    double angle = circleLayer().angle();
    // The model angle is left alone, since a whole turn ends where it began.
    addStageAnimation("angle", angle, angle + 1, 1, views::Animation::infinity, kSpin, completion);
}

void AnimatedCircleView::stageShrinking(std::function<void()> completion) {
    AnimatedCircleLayer& l = circleLayer();
    double length = l.length(), angle = l.angle();
    // Lasts length + 1 seconds: 1.7 s from 0.7, 1.2 s from 0.2. In the second case the arc is gone
    // before the turning ends.
    addStageAnimation("length", length, 0, length - 0.7 + 1.7, 0, kShrinkLength, completion);
    l.setLength(0);
    addStageAnimation("angle", angle, angle + 1.7, 1.7, 0, kShrinkAngle, completion);
    l.setAngle(angle + 1.7);
}

void AnimatedCircleView::freezeAt(std::initializer_list<const char*> keys) {
    // Read before the removal, because the model already holds the end values and the arc would
    // jump to them.
    views::LayerState onScreen = layer()->presentation();
    double length = shown(onScreen, "length"), angle = shown(onScreen, "angle");
    for (const char* key : keys) layer()->removeAnimationForKey(key);
    circleLayer().setLength(length);
    circleLayer().setAngle(angle);
}

void AnimatedCircleView::startAnimation() {
    animating_ = true;
    // Cleared before freezeAt removes the shrink, so that the shrink's completion does not take
    // the removal for a completed stop and run the end block.
    shouldStop_ = false;
    auto weak = base::weakSelf(this);
    auto grown = [weak] {
        auto self = weak.lock();
        if (!self || self->shouldStop_) return;
        self->stage_ = 2;
        self->stageSpinning([] {});
    };
    switch (stage_) {
        case 0: {
            AnimatedCircleLayer& l = circleLayer();
            l.setStrokeColor(lineColor.value_or(gfx::Color::white()));
            l.setLineWidth(lineWidth);
            l.setLength(0);
            l.setAngle(0);
            if (startBlock_) startBlock_();
            stage_ = 1;
            stageGrowing(grown);
            break;
        }
        case 3:
            freezeAt({kShrinkLength, kShrinkAngle});
            stage_ = 1;
            stageGrowing(grown);
            break;
        default:
            break;  // already running
    }
}

void AnimatedCircleView::stopAnimation() {
    if (stage_ != 1 && stage_ != 2) return;
    // The spin comes last in the list: should removing a growth animation run its completion at
    // once, the spin it adds is removed here as well.
    freezeAt({kGrowLength, kGrowAngle, kSpin});
    // From here on a late growth completion returns without starting the spin.
    shouldStop_ = true;
    stage_ = 3;
    auto weak = base::weakSelf(this);
    stageShrinking([weak] {
        auto self = weak.lock();
        // The shrink has two animations; the first to stop ends it, so the end block runs once per stop.
        if (!self || !self->shouldStop_ || self->stage_ != 3) return;
        // The state is back at rest before the end block runs, so the block may call
        // startAnimation again.
        self->stage_ = 0;
        self->animating_ = false;
        if (self->endBlock_) self->endBlock_();
    });
}

}  // namespace murvel
