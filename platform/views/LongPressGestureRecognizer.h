// Recognizes fingers held still for `minimumPressDuration` (on the clock): Began when the time is up, Changed
// as they move afterwards, Ended when they lift. Moving more than `allowableMovement` before that, or
// lifting early, fails it.
#pragma once

#include "views/GestureRecognizer.h"

namespace views {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    int numberOfTouchesRequired = 1;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    gfx::Point start_;
};

}  // namespace views
