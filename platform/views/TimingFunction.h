// Pacing of an animation: a cubic Bézier from (0,0) to (1,1) with two control points, mapping the elapsed
// fraction of the duration to the fraction of the change.
#pragma once

#include <string_view>

namespace views {

class TimingFunction {
public:
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default"; an unknown name gives linear.
    static TimingFunction named(std::string_view name);
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultFunction() { return {0.25, 0.1, 0.25, 1}; }

    constexpr TimingFunction() = default;
    constexpr TimingFunction(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // The progress for an elapsed fraction x in 0..1 (clamped).
    double evaluate(double x) const;
    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    bool operator==(const TimingFunction&) const = default;

private:
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
};

}  // namespace views
