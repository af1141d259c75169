/*
 * Adds heartbeat, tilt and wiggle effects to views, and can freeze and resume a layer's time.
 * Wiggling combines a rotation and a sideways swing, both built by endlessSwing with durations
 * from randomizeInterval, so that neighbouring views drift out of step. The speed and the random
 * source are shared by all views.
 */
#include "ui/WiggleAnimation.h"

#include <atomic>
#include <random>

#include "base/MainQueue.h"
#include "views/InterpolatingMotionEffect.h"
#include "views/MotionEffectGroup.h"

namespace murvel {

namespace {

// Multiplies the durations, so larger values swing more slowly: 2.0 turns 7.5 seconds into 15. It
// is read when an animation is built.
std::atomic<double> speed{1.0};
std::function<int()>& randomSource() {
    static std::function<int()> source;
    return source;
}

int uniformThousand() {
    // A replacement source should also answer 0 to 999, the range randomizeInterval counts on.
    if (auto& source = randomSource()) return source();
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999)(engine);
}

std::shared_ptr<views::KeyframeAnimation> endlessSwing(const char* keyPath,
                                                       std::vector<views::AnimatableValue> values,
                                                       double duration) {
    auto animation = views::KeyframeAnimation::withKeyPath(keyPath);
    animation->values = std::move(values);
    animation->autoreverses = true;
    animation->duration = duration;
    animation->repeatCount = views::Animation::infinity;
    return animation;
}

}  // namespace

void WiggleAnimation::startHeartbeatAnimation(views::View& view) {
    auto beat = views::KeyframeAnimation::withKeyPath("transform.scale");
    beat->values = {1.0, 1.1, 1.0, 1.1, 1.0};
    // Pairs with the values one to one: the scale peaks at 0.15 and 0.45 and is back at 1.0 by
    // 0.6.
    beat->keyTimes = {0, 0.15, 0.3, 0.45, 0.6};
    beat->duration = 1.2;
    beat->repeatCount = 10000;
    view.layer()->addAnimation(beat, "");
}

void WiggleAnimation::setParallaxMovementAmount(double amount, views::View& view) {
    auto group = std::make_shared<views::MotionEffectGroup>();
    for (auto [keyPath, type] :
         {std::pair{"center.x", views::InterpolatingMotionEffectType::TiltAlongHorizontalAxis},
          std::pair{"center.y", views::InterpolatingMotionEffectType::TiltAlongVerticalAxis}}) {
        auto effect = std::make_shared<views::InterpolatingMotionEffect>(keyPath, type);
        effect->minimumRelativeValue = -amount;
        effect->maximumRelativeValue = amount;
        group->motionEffects.push_back(effect);
    }
    view.addMotionEffect(group);
}

void WiggleAnimation::setWiggleSpeed(double newSpeed) {
    speed = newSpeed;
}
void WiggleAnimation::startWiggling(views::View& view) {
    MURVEL_ASSERT_MAIN_QUEUE("WiggleAnimation");
    // Keeps the reset of the transform from being animated itself.
    views::View::performWithoutAnimation([&view] {
        view.layer()->addAnimation(rotationAnimation(), "rotation");
        view.layer()->addAnimation(bounceAnimation(), "bounce");
        view.setTransform(gfx::AffineTransform::identity());
    });
}

std::shared_ptr<views::KeyframeAnimation> WiggleAnimation::rotationAnimation() {
    return endlessSwing("transform.rotation.z", {0.0, -0.032, 0.032}, randomizeInterval(7.5 * speed, 0.25));
}

std::shared_ptr<views::KeyframeAnimation> WiggleAnimation::bounceAnimation() {
    return endlessSwing("transform.translation.x", {0.0, 14.0}, randomizeInterval(10.86 * speed, 0.25));
}

// The result stays within the variance on either side: for 7.5 and 0.25, a draw of 0 gives 7.25,
// 500 gives 7.5 and 999 just under 7.75.
double WiggleAnimation::randomizeInterval(double interval, double variance) {
    return interval + variance * (uniformThousand() - 500) / 500.0;
}

void WiggleAnimation::setRandomSource(std::function<int()> source) {
    randomSource() = std::move(source);
}

void WiggleAnimation::pauseWiggling(views::View& view, bool state) {
    views::Layer& layer = *view.layer();
    if (state) {
        // Taken before the speed drops to 0, because the conversion depends on the layer's speed.
        const double pausedTime = layer.convertTime(views::currentMediaTime(), nullptr);
        layer.setSpeed(0);
        layer.setTimeOffset(pausedTime);
        return;
    }
    // Expects a layer paused by the branch above, whose offset holds the paused time; it is read
    // before being cleared.
    const double pausedTime = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    layer.setBeginTime(0);
    // The begin time is zeroed first so that it does not enter the conversion. Paused at 100 and
    // resumed at 130, the layer begins at 30 and continues from 100 without a jump.
    layer.setBeginTime(layer.convertTime(views::currentMediaTime(), nullptr) - pausedTime);
}

}  // namespace murvel
