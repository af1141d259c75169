// The timeline's own animations, stepped by its frame loop rather than by the layer animations: an animation
// knows its length and start time and answers how far it has come at a frame's time, with smoothstep pacing.
// Zoom animations move the zoom factor about a point, header animations move the rulers' top inset. Times
// are seconds on the display link's clock.
#pragma once

#include "gfx/Geometry.h"

namespace murvel {

class TimelineAnimator {
public:
    static constexpr double NotStarted = 3.4028234663852886e38;  // the largest single-precision float

    explicit TimelineAnimator(double animationLengthSecs) : animationLengthSecs_(animationLengthSecs) {}
    virtual ~TimelineAnimator() = default;

    void startAnimation(double time) { startTimeSecs_ = time; }
    double animationLengthSecs() const { return animationLengthSecs_; }
    double startTimeSecs() const { return startTimeSecs_; }

    // p = (t - start) / length: 1 beyond the end, else the smoothstep p² (3 - 2p).
    double percentageComplete(double time) const;
    bool done(double time) const { return (time - startTimeSecs_) / animationLengthSecs_ >= 1; }
    bool tickAnimator(double time) const { return done(time); }
    virtual void cleanup() {}
    // The machine's monotonic time in nanoseconds (the timeline itself uses the display link's clock).
    static unsigned long long timeStampInNanoSeconds();

private:
    double animationLengthSecs_;
    double startTimeSecs_ = NotStarted;
};

class TimelineZoomAnimator : public TimelineAnimator {
public:
    TimelineZoomAnimator(double length, double startScale, double endScale, double centerAt)
        : TimelineAnimator(length), startScale_(startScale), endScale_(endScale), center_(centerAt) {}
    double scaleForTime(double time) const {
        return startScale_ + percentageComplete(time) * (endScale_ - startScale_);
    }
    double startScale() const { return startScale_; }
    double endScale() const { return endScale_; }
    double center() const { return center_; }

private:
    double startScale_, endScale_, center_;
};

class TimelineHeaderAnimator : public TimelineAnimator {
public:
    TimelineHeaderAnimator(double length, double oldPosition, double newPosition)
        : TimelineAnimator(length), oldPosition_(oldPosition), newPosition_(newPosition) {}
    gfx::EdgeInsets insetForTime(double time) const {
        return {oldPosition_ + (newPosition_ - oldPosition_) * percentageComplete(time), 0, 0, 0};
    }

private:
    double oldPosition_, newPosition_;
};

}  // namespace murvel
