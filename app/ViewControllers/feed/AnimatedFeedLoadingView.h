// The placeholder the feed shows while a filter loads: a column of sketched cards scrolling upward without
// end at 50 points per second. It takes no touches and follows the application's active state.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "views/View.h"

namespace gfx {
class Image;
}

namespace murvel {

class AnimatedFeedLoadingView : public views::View {
public:
    static constexpr double PointsPerSecond = 50;
    static constexpr double FadeDuration = 0.4;
    static constexpr const char* AnimationKey = "a";

    explicit AnimatedFeedLoadingView(const gfx::Rect& frame);
    static std::shared_ptr<AnimatedFeedLoadingView> create(const gfx::Rect& frame);

    void startAnimation();
    void stopAnimation() { stopAnimationWithCompletion(nullptr); }
    // Fades out and then calls `completion`; nothing (and no completion) when the column is not scrolling.
    void stopAnimationWithCompletion(std::function<void()> completion);
    // When the animation is wanted: opaque at once and scrolling again (the screen calls it when it appears).
    void animateIfAnimating();
    bool isAnimating() const { return animationRequested_; }
    bool isRunning() const { return animationRunning_; }
    double scrollDistance() const { return scrollDistance_; }

    void applicationWillResignActive();
    void applicationDidBecomeActive();

    // Builds the column and starts following the application (once, after the view is owned).
    void buildColumn();

private:
    void restartAnimation();

    bool animationRequested_ = false;
    bool animationRunning_ = false;
    double scrollDistance_ = 0;
    std::vector<std::shared_ptr<gfx::Image>> feedElementImages_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
