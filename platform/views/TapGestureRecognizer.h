// Recognizes a number of taps (each of a number of fingers) in quick succession. A finger that moves more
// than 10 points fails the gesture, and so does a pause of more than 0.35 s before the next tap.
#pragma once

#include "views/GestureRecognizer.h"

namespace views {

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    static constexpr double maximumTapInterval = 0.35;
    static constexpr double allowableMovement = 10;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    int taps_ = 0;
    int maxTouches_ = 0;
    gfx::Point start_;
};

}  // namespace views
