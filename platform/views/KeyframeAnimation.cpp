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
    return interpolate(values[i], values[i + 1], std::clamp(local, 0.0, 1.0));
}

}  // namespace views
