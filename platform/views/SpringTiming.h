// A damped spring moving from 0 to 1: the solution of x'' + 2ζω x' + ω² (x - 1) = 0 with x(0) = 0 and
// x'(0) = the initial velocity (in whole distances per second).
#pragma once

namespace views {

class SpringTiming {
public:
    // A spring that settles within `duration` seconds: the stiffness is chosen so that what is left of the
    // way has shrunk below a thousandth by then. `dampingRatio` 1 is critical, less oscillates (clamped to
    // 0.01 and above).
    static SpringTiming forDuration(double duration, double dampingRatio, double initialVelocity);
    // A spring from its physical parameters (mass, stiffness, damping), as layer spring animations give them.
    static SpringTiming physical(double mass, double stiffness, double damping, double initialVelocity);

    // Progress at `t` seconds (may overshoot 1).
    double value(double t) const;
    // Time after which the progress stays within 0.001 of 1.
    double settlingDuration() const;
    double dampingRatio() const { return zeta_; }
    double angularFrequency() const { return omega_; }

private:
    double zeta_ = 1;
    double omega_ = 10;
    double v0_ = 0;
};

}  // namespace views
