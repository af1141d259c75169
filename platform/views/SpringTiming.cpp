/*
 * Evaluates a damped spring in closed form. Both factories reduce their input to a frequency, a
 * damping ratio and a start velocity; value() computes progress from these for any time, in any
 * order, and settlingDuration() only samples value().
 */
#include "views/SpringTiming.h"

#include <algorithm>
#include <cmath>

namespace views {

SpringTiming SpringTiming::forDuration(double duration, double dampingRatio, double initialVelocity) {
    SpringTiming s;
    s.zeta_ = std::max(0.01, dampingRatio);
    double d = std::max(duration, 1e-3);
    // Envelope e^{-ζωt} reaches 1/1000 at t = duration; an overdamped spring is governed by its slow root.
    double decay = std::log(1000.0) / d;
    if (s.zeta_ <= 1) {
        // With ln 1000 about 6.9, a duration of 0.5 s at ratio 0.5 gives a decay of 13.8 and a
        // frequency of 27.6.
        s.omega_ = decay / s.zeta_;
    } else {
        s.omega_ = decay / (s.zeta_ - std::sqrt(s.zeta_ * s.zeta_ - 1));
    }
    s.v0_ = initialVelocity;
    return s;
}

SpringTiming SpringTiming::physical(double mass, double stiffness, double damping, double initialVelocity) {
    SpringTiming s;
    mass = std::max(mass, 1e-6);
    s.omega_ = std::sqrt(std::max(stiffness, 1e-6) / mass);
    // Mass 1, stiffness 100 and damping 10 give frequency 10 and ratio 10 / (2 * 10) = 0.5, an
    // oscillating spring.
    s.zeta_ = std::max(0.0, damping) / (2 * std::sqrt(std::max(stiffness, 1e-6) * mass));
    s.v0_ = initialVelocity;
    return s;
}

double SpringTiming::value(double t) const {
    if (t <= 0) return 0;
    double w = omega_, z = zeta_, v0 = v0_;
    double displacement;  // remaining way, 1 at t = 0, slope -v0 at t = 0
    if (z < 1) {
        double wd = w * std::sqrt(1 - z * z);
        displacement = std::exp(-z * w * t) * (std::cos(wd * t) + ((z * w - v0) / wd) * std::sin(wd * t));
    } else if (z == 1) {
        // Critical damping needs its own form: wd and root would be 0 here, and the other two
        // branches divide by them.
        displacement = std::exp(-w * t) * (1 + (w - v0) * t);
    } else {
        double root = std::sqrt(z * z - 1);
        double r1 = -w * (z - root), r2 = -w * (z + root);
        // Solves c1 + c2 = 1 and c1 * r1 + c2 * r2 = -v0, the two conditions at t = 0.
        double c2 = (-v0 - r1) / (r2 - r1);
        double c1 = 1 - c2;
        displacement = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - displacement;
}

double SpringTiming::settlingDuration() const {
    // Walk forward until the remaining way stays small for a while.
    const double step = 1.0 / 240;
    // Start of the current quiet stretch, or -1. One close sample is not enough, since an
    // oscillating spring also passes 1 at speed.
    double quietSince = -1;
    for (double t = 0; t < 60; t += step) {
        if (std::abs(1 - value(t)) < 0.001) {
            if (quietSince < 0) quietSince = t;
            if (t - quietSince > 0.1) return quietSince;
        } else {
            quietSince = -1;
        }
    }
    // A spring without such a stretch in the first minute, such as one with little damping, gets
    // this cap.
    return 60;
}

}  // namespace views
