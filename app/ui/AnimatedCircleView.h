// A thin circular arc that shows work in progress in three stages: it grows from nothing while turning, spins
// at one turn a second while the work lasts, and shrinks back to nothing while turning on once told to stop.
// A start during the shrink turns it back into growth from where it stands.
//
// Stages: 0 at rest, 1 growing, 2 spinning, 3 shrinking. Its layer is an AnimatedCircleLayer.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/AnimatedCircleLayer.h"
#include "views/Animation.h"
#include "views/View.h"

namespace murvel {

class AnimatedCircleView : public views::View {
public:
    explicit AnimatedCircleView(const gfx::Rect& frame = {});
    static std::shared_ptr<AnimatedCircleView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<AnimatedCircleView>(frame);
    }

    // Animation keys of the stages.
    static constexpr const char* kGrowLength = "animateCircle1a";
    static constexpr const char* kGrowAngle = "animateCircle1b";
    static constexpr const char* kSpin = "animateCircle2";
    static constexpr const char* kShrinkLength = "animateCircle3a";
    static constexpr const char* kShrinkAngle = "animateCircle3b";

    AnimatedCircleLayer& circleLayer() const { return static_cast<AnimatedCircleLayer&>(*layer()); }

    // Applied to the layer at each start from rest; white when absent.
    std::optional<gfx::Color> lineColor;
    double lineWidth = 1.0;

    int stage() const { return stage_; }
    bool isAnimating() const { return animating_; }
    bool shouldStop() const { return shouldStop_; }

    // Run when an animation starts from rest, and when a stop has completed.
    void executeBeforeStart(std::function<void()> startBlock, std::function<void()> endBlock);
    void startAnimation();
    void stopAnimation();

    // Each adds one stage's animations; the completion runs each time one of them stops (finished or
    // removed).
    void stageGrowing(std::function<void()> completion);
    void stageSpinning(std::function<void()> completion);
    void stageShrinking(std::function<void()> completion);

private:
    void addStageAnimation(const char* keyPath, double from, double to, double duration, double repeatCount,
                           const char* key, const std::function<void()>& completion);
    // Stops the given animations where they stand on screen: the model takes the shown length and angle.
    void freezeAt(std::initializer_list<const char*> keys);

    int stage_ = 0;
    bool animating_ = false;
    bool shouldStop_ = true;
    std::function<void()> startBlock_;
    std::function<void()> endBlock_;
};

}  // namespace murvel
