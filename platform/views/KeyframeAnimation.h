// Animates one key path through a list of values. `keyTimes` (0..1, one per value, ascending) place them in
// the duration; without them the values are spread evenly. `timingFunctions` pace each segment (one fewer
// than the values); otherwise the animation's own timing function paces the whole run.
#pragma once

#include <vector>

#include "views/Animation.h"

namespace views {

class KeyframeAnimation : public Animation {
public:
    static std::shared_ptr<KeyframeAnimation> withKeyPath(std::string keyPath);

    std::vector<AnimatableValue> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
    // "linear" interpolates between key values; "discrete" holds each value until the next key time; "cubic"
    // runs a smooth spline through the key values (Catmull-Rom; kinds without a weighted sum go linearly).
    std::string calculationMode = "linear";

    std::shared_ptr<Animation> clone() const override { return std::make_shared<KeyframeAnimation>(*this); }
    AnimatableValue valueAt(double progress, const AnimatableValue& model) const override;
};

}  // namespace views
