// Runs a progress from 0 to 1 over a duration, frame by frame on a display link, for things whose drawing
// or placement follows a value of their own (a glide of the content offset, a wheel settling on a row, a
// layout transition finishing). Each frame hands `step` the progress shaped by the curve (exactly 1 on the
// last frame); `done` runs once after that last step. stop() (or dropping the tween) ends it quietly.
//
//   tween_ = views::Tween::start(0.3, views::Tween::smoothStep, [w](double p) { ... }, [w] { ... });
#pragma once

#include <functional>
#include <memory>

namespace views {

class DisplayLink;

class Tween {
public:
    using Curve = double (*)(double);
    static double linear(double t) { return t; }
    // Eases in and out.
    static double smoothStep(double t) { return t * t * (3 - 2 * t); }
    // Slows down steadily to a stop.
    static double decelerate(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }

    // Starts at once from the clock's time now. A duration of 0 or less steps to 1 and runs `done` before
    // returning (and returns null).
    static std::shared_ptr<Tween> start(double duration, Curve curve,
                                        std::function<void(double progress)> step,
                                        std::function<void()> done = nullptr);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    void stop();
    bool isRunning() const;

private:
    Tween() = default;
    std::shared_ptr<DisplayLink> link_;
};

}  // namespace views
