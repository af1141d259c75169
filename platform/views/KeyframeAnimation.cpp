/*
 * Finds the two key values around a progress and blends them as the calculation mode says; outside
 * the key times the first or last value holds.
 */
#include "views/KeyframeAnimation.h"

#include <algorithm>

namespace views {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::withKeyPath(std::string keyPath) {
    auto a = std::make_shared<KeyframeAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

AnimatableValue KeyframeAnimation::valueAt(double progress, const AnimatableValue& model) const {
    if (values.empty()) return model;
    if (values.size() == 1) return values.front();
    size_t n = values.size();
    // Key times of the wrong count are ignored: five values then sit at 0, 0.25, 0.5, 0.75 and 1.
    // The return for a single value above keeps n - 1 from being zero.
    bool useKeyTimes = keyTimes.size() == n;
    auto keyTime = [&](size_t i) { return useKeyTimes ? keyTimes[i] : double(i) / double(n - 1); };
    if (progress <= keyTime(0)) return values.front();
    if (progress >= keyTime(n - 1)) return values.back();
    size_t i = 0;
    while (i + 1 < n - 1 && progress >= keyTime(i + 1)) ++i;
    double t0 = keyTime(i), t1 = keyTime(i + 1);
    double local = t1 > t0 ? (progress - t0) / (t1 - t0) : 1;
    if (calculationMode == "discrete") return values[i];
    if (i < timingFunctions.size()) local = timingFunctions[i].evaluate(local);
    // Holds a timing function that overshoots within its segment.
    local = std::clamp(local, 0.0, 1.0);
    if (calculationMode == "cubic") {
        // The segment's two key values and their neighbours (the end values stand in past the ends).
        const AnimatableValue points[4] = {values[i == 0 ? 0 : i - 1], values[i], values[i + 1],
                                           values[std::min(i + 2, n - 1)]};
        double t = local, t2 = t * t, t3 = t2 * t;
        // The weights add up to 1: halfway through a segment they are -0.0625, 0.5625, 0.5625 and
        // -0.0625.
        const double weights[4] = {0.5 * (-t + 2 * t2 - t3), 0.5 * (2 - 5 * t2 + 3 * t3),
                                   0.5 * (t + 4 * t2 - 3 * t3), 0.5 * (-t2 + t3)};
        AnimatableValue r = weightedSum(points, weights, 4);
        if (!isNone(r)) return r;
    }
    return interpolate(values[i], values[i + 1], local);
}

}  // namespace views
