/*
 * Counts taps while the state is Possible: a touch-down stops the pending timeout, a complete
 * lift-off adds a tap, and the gesture ends as Recognized or Failed. The tap count lasts across
 * lift-offs until reset() clears it.
 */
#include "views/TapGestureRecognizer.h"

namespace views {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    invalidateTimers();
    GestureRecognizer::touchesBegan(touches, event);
    if (static_cast<int>(numberOfTouches()) > maxTouches_) maxTouches_ = static_cast<int>(numberOfTouches());
    // Set only when all fingers down are new and no tap is counted yet, so later taps are measured
    // from the first one's position.
    if (taps_ == 0 && numberOfTouches() == touches.size()) start_ = locationInView(nullptr);
    if (maxTouches_ > numberOfTouchesRequired) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesMoved(touches, event);
    for (auto& t : touches) {
        if (t->locationInWindow.distanceTo(start_) > allowableMovement && numberOfTouchesRequired == 1) {
            setState(GestureState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    if (state() != GestureState::Possible) return;
    GestureRecognizer::touchesEnded(touches, event);
    if (numberOfTouches() > 0) return;
    if (maxTouches_ != numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    ++taps_;
    // The peak finger count belongs to a single tap, so the next one starts afresh.
    maxTouches_ = 0;
    if (taps_ >= numberOfTapsRequired) {
        setState(GestureState::Recognized);
        return;
    }
    after(maximumTapInterval, [this] {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    maxTouches_ = 0;
}

}  // namespace views
