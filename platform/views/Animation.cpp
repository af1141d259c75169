/*
 * Turns a media time into an animation's value. elapsed() measures the time since the start, on
 * the time source if there is one; sample() places it before, within or after the active duration,
 * folds it into one forward pass, and hands the paced progress to the subclass's valueAt().
 */
#include "views/Animation.h"

#include <cmath>

#include "base/Clock.h"

namespace views {

double currentMediaTime() {
    return base::Clock::current().monotonic();
}

double Animation::activeDuration() const {
    double repeats = repeatCount <= 0 ? 1 : repeatCount;
    // Returned early because a zero duration times infinity would be NaN.
    if (std::isinf(repeats)) return infinity;
    return duration * (autoreverses ? 2 : 1) * repeats;
}

double Animation::elapsed(double now) const {
    return (timeSource ? timeSource->time(now) : now) - beginTime;
}

double Animation::mediaTimeAtElapsed(double seconds) const {
    return timeSource ? timeSource->mediaTimeAt(beginTime + seconds) : beginTime + seconds;
}

double Animation::progressFor(double fraction, double) const {
    return timingFunction ? timingFunction->evaluate(fraction) : fraction;
}

Animation::Sample Animation::sample(double now, const AnimatableValue& model) const {
    Sample s;
    double t = elapsed(now);
    double active = activeDuration();
    bool fillsBackwards = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    bool fillsForwards = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    if (t < 0) {
        if (fillsBackwards) {
            s.applies = true;
            s.value = valueAt(progressFor(0, 0), model);
        }
        return s;
    }
    // The margin lets a frame that lands a rounding error early count as the end. Testing duration
    // here also keeps the divisions below away from zero.
    if (duration <= 0 || t >= active - 1e-6) {
        s.ended = true;
        if (fillsForwards) {
            s.applies = true;
            double repeats = repeatCount <= 0 ? 1 : repeatCount;
            // A fractional repeat count stops part of the way through a pass.
            double passes = repeats * (autoreverses ? 2 : 1);
            double whole = std::floor(passes);
            double fraction = passes - whole;
            // Finds whether the run stops on a backward pass. Autoreversing once makes 2 passes,
            // which ends backwards at fraction 0, the start value; 0.75 repeats make 1.5 passes
            // and stop halfway back.
            bool backwards = autoreverses && (static_cast<long long>(whole) % 2 == (fraction > 0 ? 1 : 0));
            if (fraction == 0) fraction = 1;
            if (backwards) fraction = 1 - fraction;
            s.value = valueAt(progressFor(fraction, duration * fraction), model);
        }
        return s;
    }
    double cycle = duration * (autoreverses ? 2 : 1);
    double local = std::fmod(t, cycle);
    // With a duration of 1, a time of 1.25 lies on the way back and reads as 0.75.
    if (autoreverses && local > duration) local = cycle - local;
    s.applies = true;
    s.value = valueAt(progressFor(local / duration, local), model);
    return s;
}

}  // namespace views
