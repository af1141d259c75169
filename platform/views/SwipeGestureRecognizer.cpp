/*
 * Decides on a swipe while the fingers are still moving. The start point and time are noted when
 * touches begin, each move then waits, recognizes or fails, and lifting the last finger undecided
 * fails. Once the state has left Possible, the handlers ignore further touches.
 */
#include "views/SwipeGestureRecognizer.h"

#include <cmath>

namespace views {

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesBegan(touches, event);
    // Another finger landing while undecided restarts both the origin and the clock.
    start_ = locationInView(nullptr);
    startTime_ = event.timestamp;
    if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesMoved(touches, event);
    if (event.timestamp - startTime_ > maximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    gfx::Point d = locationInView(nullptr) - start_;
    double ax = std::abs(d.x), ay = std::abs(d.y);
    unsigned dir = 0;
    double along = 0, across = 0;
    // The larger axis picks the direction, with ties counted as horizontal; y grows downwards.
    if (ax >= ay) {
        dir = d.x > 0 ? SwipeDirection::Right : SwipeDirection::Left;
        along = ax;
        across = ay;
    } else {
        dir = d.y > 0 ? SwipeDirection::Down : SwipeDirection::Up;
        along = ay;
        across = ax;
    }
    if (along < minimumDistance) return;
    // With Right allowed, 60 points right and 25 down passes, as 25 is at most 30; 35 down fails
    // for good.
    if ((direction & dir) && across <= along / 2 &&
        static_cast<int>(numberOfTouches()) == numberOfTouchesRequired) {
        setState(GestureState::Recognized);
    } else {
        setState(GestureState::Failed);
    }
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesEnded(touches, event);
    if (numberOfTouches() == 0) setState(GestureState::Failed);
}

}  // namespace views
