/*
 * Holds the state machine shared by gestures and settles which of several recognizers on the same
 * touches wins. Touch handlers record the touches and their positions; a start requested through
 * setState must pass the veto checks, wait for gestures that have to fail first, and not clash
 * with one already running. applyState then stores the state, calls the targets and tells the
 * recognizers waiting on this one. reset returns it to Possible for another round.
 */
#include "views/GestureRecognizer.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "views/View.h"

namespace views {

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && (state_ == GestureState::Began || state_ == GestureState::Changed)) {
        // Cancelled goes out before the reset, so targets that saw the gesture begin also see it
        // end; reset alone notifies nobody.
        setState(GestureState::Cancelled);
    }
    if (!enabled) reset();
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    mustFail_.push_back(other);
    // The link is kept on both sides: this one looks through mustFail_ to see whether it must
    // wait, and the other goes through waiters_ when its state settles. The back reference is
    // weak, so waiting does not keep this recognizer alive.
    other->waiters_.push_back(base::weakSelf(this));
}

bool GestureRecognizer::isFinished() const {
    return state_ == GestureState::Ended || state_ == GestureState::Cancelled ||
           state_ == GestureState::Failed;
}

bool GestureRecognizer::shouldBegin() {
    if (auto d = delegate.lock(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
    if (auto v = view(); v && !v->gestureRecognizerShouldBegin(*this)) return false;
    return true;
}

// One delegate's consent is enough, from either side.
bool GestureRecognizer::canRecognizeSimultaneouslyWith(GestureRecognizer& other) {
    if (auto d = delegate.lock(); d && d->shouldRecognizeSimultaneously(*this, other)) return true;
    if (auto d = other.delegate.lock(); d && d->shouldRecognizeSimultaneously(other, *this)) return true;
    return false;
}

bool GestureRecognizer::waitingForDependencies() {
    for (auto& weak : mustFail_) {
        auto other = weak.lock();
        // A recognizer that has tracked no touch since its last reset is not active and holds
        // nobody up.
        if (other && other->active_ && other->state_ == GestureState::Possible) return true;
    }
    if (auto d = delegate.lock()) {
        for (auto& weak : competitors_) {
            auto other = weak.lock();
            if (other && other.get() != this && other->state_ == GestureState::Possible &&
                d->shouldRequireFailureOf(*this, *other)) {
                return true;
            }
        }
    }
    return false;
}

// Only the step out of Possible into Began or Recognized is contested; other changes are applied
// directly.
void GestureRecognizer::setState(GestureState s) {
    bool starting =
        state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Recognized);
    if (starting) {
        if (!shouldBegin()) {
            applyState(GestureState::Failed);
            return;
        }
        if (waitingForDependencies()) {
            // Stays Possible while remembering the wanted state. A single tap that needs a double
            // tap to fail parks Recognized here; when the double tap fails, dependencyResolved
            // asks for it again, and if the double tap is recognized, the single tap fails.
            pendingRecognition_ = true;
            pendingState_ = s;
            return;
        }
        // Another gesture on the same touches already won: this one loses.
        for (auto& weak : competitors_) {
            auto other = weak.lock();
            if (!other || other.get() == this) continue;
            bool running = other->state_ == GestureState::Began || other->state_ == GestureState::Changed;
            if (running && !canRecognizeSimultaneouslyWith(*other)) {
                applyState(GestureState::Failed);
                return;
            }
        }
        applyState(s);
        // After winning, fails the competitors still undecided, unless a delegate allows both.
        // Those already running were dealt with above.
        for (auto& weak : competitors_) {
            auto other = weak.lock();
            if (!other || other.get() == this) continue;
            if (other->state_ == GestureState::Possible && !canRecognizeSimultaneouslyWith(*other)) {
                other->applyState(GestureState::Failed);
            }
        }
        return;
    }
    applyState(s);
}

void GestureRecognizer::applyState(GestureState s) {
    if (s == GestureState::Failed || s == GestureState::Cancelled) pendingRecognition_ = false;
    state_ = s;
    // Makes checks scheduled earlier through after() void.
    ++generation_;
    // Keeps this object alive if a target drops the last outside reference to it.
    auto self = shared_from_this();
    if (s != GestureState::Failed && s != GestureState::Possible) notifyTargets();
    if (s == GestureState::Began || s == GestureState::Recognized || s == GestureState::Failed) {
        // A copy, as the calls below can reach code that changes the list. The tests use `s` and
        // not state_, which a target may have changed meanwhile.
        auto waiters = waiters_;
        for (auto& weak : waiters) {
            auto w = weak.lock();
            if (!w) continue;
            if (s == GestureState::Failed) {
                w->dependencyResolved();
            } else if (w->state_ == GestureState::Possible) {
                w->applyState(GestureState::Failed);
            }
        }
    }
}

void GestureRecognizer::dependencyResolved() {
    // One failure may not be enough: with two gestures to wait for, the call after the first
    // returns here, and the second one's failure lets it through. The replay goes through
    // setState, so all the checks are made again.
    if (!pendingRecognition_ || state_ != GestureState::Possible || waitingForDependencies()) return;
    pendingRecognition_ = false;
    setState(pendingState_);
}

void GestureRecognizer::notifyTargets() {
    // Copied so that a target may add or remove targets while the calls run.
    auto targets = targets_;
    for (auto& t : targets) t(*this);
}

gfx::Point GestureRecognizer::locationInView(const View* v) const {
    if (lastLocations_.empty()) return {};
    gfx::Point sum;
    for (auto& p : lastLocations_) sum += p;
    // The mean of the touches: (10, 20) and (30, 40) give (20, 30) in window coordinates, which a
    // null view leaves as they are.
    gfx::Point windowPoint = sum * (1.0 / static_cast<double>(lastLocations_.size()));
    return v ? v->convertPointFrom(windowPoint, nullptr) : windowPoint;
}

gfx::Point GestureRecognizer::locationOfTouch(size_t index, const View* v) const {
    // Once the fingers have lifted touches_ may be empty, so an index past its end falls back to
    // the mean of the last positions.
    if (index >= touches_.size()) return locationInView(v);
    return touches_[index]->locationInView(v);
}

void GestureRecognizer::trackTouches(const TouchSet& touches, const Event& event) {
    active_ = true;
    for (auto& t : touches) {
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    }
    // Rebuilt from every tracked touch, not just those in this event, so fingers at rest still
    // count in the mean.
    lastLocations_.clear();
    for (auto& t : touches_) lastLocations_.push_back(t->locationInWindow);
    lastTimestamp_ = event.timestamp;
}

void GestureRecognizer::untrackTouches(const TouchSet& touches) {
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    trackTouches(touches, event);
}

void GestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    trackTouches(touches, event);
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    // Tracked before being removed, so lastLocations_ still holds where the fingers lifted and
    // locationInView works in an end handler.
    trackTouches(touches, event);
    untrackTouches(touches);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
    trackTouches(touches, event);
    untrackTouches(touches);
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else if (state_ == GestureState::Possible) {
        // An undecided gesture fails rather than cancels: its targets hear nothing, and those
        // waiting for it may go on.
        setState(GestureState::Failed);
    }
}

void GestureRecognizer::reset() {
    // Set directly, without applyState, so neither targets nor waiters are called.
    state_ = GestureState::Possible;
    touches_.clear();
    active_ = false;
    pendingRecognition_ = false;
    ++generation_;
}

void GestureRecognizer::after(double seconds, std::function<void()> check) {
    auto weak = base::weakSelf(this);
    // The check runs only if no state change or reset came in between: scheduled at generation 4,
    // it is dropped once the count is 5. The weak reference lets the recognizer go away while the
    // delay runs.
    unsigned long gen = generation_;
    base::DispatchQueue::main()->asyncAfter(seconds, [weak, gen, check = std::move(check)] {
        auto self = weak.lock();
        if (self && self->generation_ == gen) check();
    });
}

}  // namespace views
