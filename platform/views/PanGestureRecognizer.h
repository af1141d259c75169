// Recognizes a drag: Began once the fingers' centroid has moved 10 points from where they touched down,
// Changed while it moves, Ended when the last finger lifts. The translation is measured from the touch-down
// point (plus any setTranslation); the velocity from the movement of the last 0.1 s before the latest touch.
#pragma once

#include <deque>
#include <limits>

#include "views/GestureRecognizer.h"

namespace views {

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    int minimumNumberOfTouches = 1;
    int maximumNumberOfTouches = std::numeric_limits<int>::max();
    static constexpr double hysteresis = 10;

    // In `view`'s coordinates (null: the window's).
    gfx::Point translationInView(const View* view) const;
    void setTranslation(gfx::Point translation, const View* view);
    // Points per second in `view`'s coordinates.
    gfx::Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    struct Sample {
        gfx::Point location;
        double time;
    };
    void addSample(double time);
    gfx::Point toView(gfx::Point windowVector, const View* view) const;

    gfx::Point start_;  // window coordinates of translation zero
    std::deque<Sample> samples_;
};

}  // namespace views
