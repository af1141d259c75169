// Animates one key path between two values: from/to, from/by, or towards the model value when one end is
// missing. With `spring` set, the pace is that damped spring instead of the timing function.
#pragma once

#include "views/Animation.h"
#include "views/SpringTiming.h"

namespace views {

class BasicAnimation : public Animation {
public:
    static std::shared_ptr<BasicAnimation> withKeyPath(std::string keyPath);

    AnimatableValue fromValue;
    AnimatableValue toValue;
    AnimatableValue byValue;
    std::optional<SpringTiming> spring;

    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }
    AnimatableValue valueAt(double progress, const AnimatableValue& model) const override;

protected:
    double progressFor(double fraction, double localTime) const override;
};

}  // namespace views
