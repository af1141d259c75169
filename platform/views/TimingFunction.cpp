/*
 * Solves a cubic Bézier for the parameter whose x equals the elapsed fraction, then returns the
 * curve's y there. For easeInEaseOut at 0.5 the first guess already fits, and the result is 0.5.
 */
#include "views/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace views {

TimingFunction TimingFunction::named(std::string_view name) {
    if (name == "easeIn") return easeIn();
    if (name == "easeOut") return easeOut();
    if (name == "easeInEaseOut") return easeInEaseOut();
    if (name == "default") return defaultFunction();
    return linear();
}

double TimingFunction::evaluate(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    // With both control points on the diagonal the curve is y = x, so nothing needs solving.
    if (x1_ == y1_ && x2_ == y2_) return x;
    // Bézier coordinate for parameter s: 3(1-s)^2 s p1 + 3(1-s) s^2 p2 + s^3.
    auto curve = [](double s, double p1, double p2) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    auto slope = [](double s, double p1, double p2) {
        double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    // Newton's method, falling back to bisection where the slope is flat.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        double err = curve(s, x1_, x2_) - x;
        if (std::abs(err) < 1e-9) return curve(s, y1_, y2_);
        double d = slope(s, x1_, x2_);
        // Dividing by a nearly zero slope would throw s far out of range.
        if (std::abs(d) < 1e-6) break;
        s -= err / d;
    }
    // Also reached when eight Newton steps did not converge. The halving relies on x rising with
    // s, which holds while x1 and x2 lie in 0..1.
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 60; ++i) {
        double v = curve(s, x1_, x2_);
        if (std::abs(v - x) < 1e-9) break;
        if (v < x)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return curve(s, y1_, y2_);
}

}  // namespace views
