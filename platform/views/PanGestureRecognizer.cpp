/*
 * Turns touches into a drag by comparing the fingers' location with start_, both in window
 * coordinates, and converts to a view only when asked. Touches that join or leave shift start_
 * along with the location, so the translation does not jump. Each handled touch event also adds a
 * timed sample, from which the velocity is worked out.
 */
#include "views/PanGestureRecognizer.h"

#include "views/View.h"

namespace views {

gfx::Point PanGestureRecognizer::toView(gfx::Point windowVector, const View* view) const {
    if (!view) return windowVector;
    // A vector has no origin, so the converted zero point is subtracted: the view's offset drops
    // out and its scale or rotation stays.
    return view->convertPointFrom(windowVector, nullptr) - view->convertPointFrom({0, 0}, nullptr);
}

gfx::Point PanGestureRecognizer::translationInView(const View* view) const {
    return toView(locationInView(nullptr) - start_, view);
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View* view) {
    gfx::Point windowVector =
        view ? view->convertPointTo(translation, nullptr) - view->convertPointTo({0, 0}, nullptr)
             : translation;
    // Moves the zero point rather than storing the translation: with the finger at (100, 50), a
    // translation of (20, 0) puts start_ at (80, 50).
    start_ = locationInView(nullptr) - windowVector;
}

gfx::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    for (auto& s : samples_) {
        if (s.time >= last.time - 0.1) {
            first = &s;
            break;
        }
    }
    // When only the newest sample is recent enough, the one before it is used; a gap over 0.2 s
    // then counts as standing still. Samples at 1.00, 1.04 and 1.08 s with x at 0, 10 and 24 give
    // 24 / 0.08 = 300.
    if (first == &last) first = &samples_[samples_.size() - 2];
    double dt = last.time - first->time;
    if (dt <= 1e-6 || last.time - first->time > 0.2) return {};
    gfx::Point v = (last.location - first->location) * (1.0 / dt);
    return toView(v, view);
}

// The last two samples stay however old they are, since a velocity needs a pair.
void PanGestureRecognizer::addSample(double time) {
    samples_.push_back({locationInView(nullptr), time});
    while (samples_.size() > 2 && samples_.front().time < time - 0.15) samples_.pop_front();
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    // Read before the base class takes in the new touches, to measure how far they shift the
    // location.
    gfx::Point before = locationInView(nullptr);
    bool first = numberOfTouches() == 0;
    GestureRecognizer::touchesBegan(touches, event);
    if (static_cast<int>(numberOfTouches()) > maximumNumberOfTouches) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    // Keep the translation steady when a finger joins.
    start_ = first ? locationInView(nullptr) : start_ + (locationInView(nullptr) - before);
    addSample(event.timestamp);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    GestureRecognizer::touchesMoved(touches, event);
    addSample(event.timestamp);
    if (state() == GestureState::Possible) {
        if (static_cast<int>(numberOfTouches()) >= minimumNumberOfTouches &&
            locationInView(nullptr).distanceTo(start_) >= hysteresis) {
            // start_ stays put here, so the translation at Began already includes the distance
            // moved to get there.
            setState(GestureState::Began);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    if (isFinished()) return;
    // Takes in the lifting fingers' last positions while they are still tracked, so that the final
    // translation and velocity count them.
    GestureRecognizer::touchesMoved(touches, event);
    addSample(event.timestamp);
    gfx::Point before = locationInView(nullptr);
    untrackTouches(touches);
    if (numberOfTouches() > 0) {
        GestureRecognizer::touchesMoved({}, event);
        // With fingers at x 100 and 200, lifting the second moves the centroid from 150 to 100;
        // start_ moves by the same -50.
        start_ = start_ + (locationInView(nullptr) - before);
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // start_ needs no clearing, as the next first touch sets it.
    samples_.clear();
}

}  // namespace views
