/*
 * Paces a basic animation by a spring; every evaluation builds a fresh SpringTiming from the
 * current fields, so a changed parameter counts from the next call.
 */
#include "views/SpringAnimation.h"

namespace views {

std::shared_ptr<SpringAnimation> SpringAnimation::withKeyPath(std::string keyPath) {
    auto a = std::make_shared<SpringAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

double SpringAnimation::settlingDuration() const {
    return SpringTiming::physical(mass, stiffness, damping, initialVelocity).settlingDuration();
}

double SpringAnimation::progressFor(double fraction, double localTime) const {
    // The last sample is taken at `duration` itself, so a duration shorter than the settling time
    // ends wherever the spring then is, not at exactly 1.
    if (fraction >= 1) return SpringTiming::physical(mass, stiffness, damping, initialVelocity).value(duration);
    return SpringTiming::physical(mass, stiffness, damping, initialVelocity).value(localTime);
}

}  // namespace views
