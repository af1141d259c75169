// A basic animation paced by a physical spring (mass, stiffness, damping, initial velocity). Its duration
// is usually set to `settlingDuration()`.
#pragma once

#include "views/BasicAnimation.h"

namespace views {

class SpringAnimation : public BasicAnimation {
public:
    static std::shared_ptr<SpringAnimation> withKeyPath(std::string keyPath);

    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;

    double settlingDuration() const;
    std::shared_ptr<Animation> clone() const override { return std::make_shared<SpringAnimation>(*this); }

protected:
    double progressFor(double fraction, double localTime) const override;
};

}  // namespace views
