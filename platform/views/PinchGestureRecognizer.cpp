/*
 * Turns the distance between the first two tracked touches into a scale and a speed. The second
 * finger fixes the reference distance and base scale, and later moves are measured against both.
 * The handlers call the base class before they look at the touch count or state.
 */
#include "views/PinchGestureRecognizer.h"

#include <cmath>

namespace views {

double PinchGestureRecognizer::distance() const {
    if (touches().size() < 2) return 0;
    return touches()[0]->locationInWindow.distanceTo(touches()[1]->locationInWindow);
}

void PinchGestureRecognizer::setScale(double scale) {
    scale_ = scale;
    baseScale_ = scale;
    initialDistance_ = distance();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    GestureRecognizer::touchesBegan(touches, event);
    // An extra finger fails the gesture only while it is undecided; a pinch that has begun carries
    // on.
    if (numberOfTouches() > 2) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    if (numberOfTouches() == 2) {
        initialDistance_ = distance();
        baseScale_ = scale_;
        lastTime_ = event.timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    GestureRecognizer::touchesMoved(touches, event);
    if (numberOfTouches() < 2 || initialDistance_ <= 0) return;
    // From a base scale of 2, spreading the fingers from 100 to 150 gives 2 * 150 / 100 = 3.
    double newScale = baseScale_ * distance() / initialDistance_;
    double dt = event.timestamp - lastTime_;
    // Two events at the same time keep the previous velocity, since dividing by zero would spoil
    // it.
    if (dt > 1e-6) velocity_ = (newScale - scale_) / dt;
    lastTime_ = event.timestamp;
    if (state() == GestureState::Possible) {
        if (std::abs(distance() - initialDistance_) < 3) return;
        scale_ = newScale;
        setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        scale_ = newScale;
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    GestureRecognizer::touchesEnded(touches, event);
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (numberOfTouches() == 0 && state() == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale_ = 1;
    baseScale_ = 1;
    velocity_ = 0;
    initialDistance_ = 0;
}

}  // namespace views
