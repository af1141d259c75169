/*
 * Turns a frame time into eased progress, and reads the monotonic clock.
 */
#include "ViewControllers/timeline/TimelineAnimator.h"

#include <chrono>

namespace murvel {

double TimelineAnimator::percentageComplete(double time) const {
    double p = (time - startTimeSecs_) / animationLengthSecs_;
    // Holds the end value for late frames. Before that the curve eases: a quarter through, 0.0625
    // * 2.5 gives about 0.156.
    if (p > 1) return 1;
    return p * p * (3 - 2 * p);
}

unsigned long long TimelineAnimator::timeStampInNanoSeconds() {
    return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
}

}  // namespace murvel
