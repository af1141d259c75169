/*
 * Waits for the required number of fingers and then lets a timer, not a touch, begin the gesture;
 * the touch handlers fail it before that moment and carry it on afterwards.
 */
#include "views/LongPressGestureRecognizer.h"

namespace views {

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesBegan(touches, event);
    // Taken again for each added finger, so that the shift of the common location it causes does
    // not count as movement.
    start_ = locationInView(nullptr);
    if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    if (static_cast<int>(numberOfTouches()) == numberOfTouchesRequired) {
        invalidateTimers();
        after(minimumPressDuration, [this] {
            // The gesture may have failed while the timer ran, so the state is checked again.
            if (state() == GestureState::Possible) setState(GestureState::Began);
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == GestureState::Possible) {
        if (locationInView(nullptr).distanceTo(start_) > allowableMovement) setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // With several fingers down, the outcome waits for the last one to lift.
    if (numberOfTouches() > 0) return;
    if (state() == GestureState::Possible) {
        setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    }
}

}  // namespace views
