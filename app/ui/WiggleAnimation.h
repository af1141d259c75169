// Motion added to any view: a heartbeat (two quick beats every 1.2 s), a parallax that follows the device's
// tilt, and a wiggle (a slight rocking and a sideways bounce, each at a randomised pace) that can be paused
// and resumed where it stopped. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "views/KeyframeAnimation.h"
#include "views/View.h"

namespace murvel {

class WiggleAnimation {
public:
    WiggleAnimation() = delete;

    static void startHeartbeatAnimation(views::View& view);
    // "center.x" follows horizontal tilt and "center.y" vertical tilt, each from -amount to +amount.
    static void setParallaxMovementAmount(double amount, views::View& view);

    // The process-wide wiggle speed (1 at start): the wiggle's durations are multiplied by it.
    static void setWiggleSpeed(double speed);
    // Adds the rocking under "rotation" and the bounce under "bounce", and resets the view's transform.
    static void startWiggling(views::View& view);
    static std::shared_ptr<views::KeyframeAnimation> rotationAnimation();
    static std::shared_ptr<views::KeyframeAnimation> bounceAnimation();
    // interval + variance x (u - 500) / 500 for a uniform whole u from 0 to 999: within interval +- variance.
    static double randomizeInterval(double interval, double variance);
    // Where u comes from (tests; null restores the random one).
    static void setRandomSource(std::function<int()> source);

    // Pausing holds all of the view's layer animations at the moment they are; resuming goes on from there.
    static void pauseWiggling(views::View& view, bool state);
};

}  // namespace murvel
