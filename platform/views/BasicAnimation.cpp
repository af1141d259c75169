/*
 * Works out the value of a key-path animation at a given progress, filling a missing end from the
 * other end, `byValue` or the model value, and lets a spring replace the base class's pacing.
 */
#include "views/BasicAnimation.h"

namespace views {

std::shared_ptr<BasicAnimation> BasicAnimation::withKeyPath(std::string keyPath) {
    auto a = std::make_shared<BasicAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

AnimatableValue BasicAnimation::valueAt(double progress, const AnimatableValue& model) const {
    AnimatableValue from = fromValue, to = toValue;
    if (isNone(from) && isNone(to)) {
        from = model;
        to = isNone(byValue) ? model : addValues(model, byValue);
    } else if (isNone(to)) {
        // From 10 by 5 runs from 10 to 15; with no `byValue` either, it runs from 10 to the model
        // value.
        to = isNone(byValue) ? model : addValues(from, byValue);
    } else if (isNone(from)) {
        from = model;
    }
    return interpolate(from, to, progress);
}

double BasicAnimation::progressFor(double fraction, double localTime) const {
    // The spring is read by time, so the last fraction is pinned to exactly 1, wherever the spring
    // stands then.
    if (spring) return fraction >= 1 ? 1 : spring->value(localTime);
    return Animation::progressFor(fraction, localTime);
}

}  // namespace views
