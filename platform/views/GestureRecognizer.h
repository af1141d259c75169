// Turns touches into gestures. A recognizer is attached to a view; the window hands it the touches that
// begin in that view or its subviews before the views themselves see them. Continuous gestures go
// Possible -> Began -> Changed... -> Ended (or Cancelled); discrete ones Possible -> Recognized (= Ended);
// either may fail. Targets are called on every change to Began, Changed, Ended/Recognized and Cancelled.
//
// Arbitration: when a recognizer begins (or recognizes), the others that share its touches fail unless one
// of the pair's delegates allows both at once. A recognizer that requires another to fail waits, in
// Possible, until that one has failed; it fails itself when that one recognizes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gfx/Geometry.h"
#include "views/Touch.h"

namespace views {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& /*other*/) {
        return false;
    }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRequireFailureOf(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action) { targets_.push_back(std::move(action)); }
    void removeAllTargets() { targets_.clear(); }

    GestureState state() const { return state_; }
    // Moves to `state` and tells the targets (and, on beginning, the arbitration). Subclasses call it from
    // their touch handling; tests may call it to drive a recognizer directly.
    void setState(GestureState state);

    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    std::weak_ptr<GestureRecognizerDelegate> delegate;
    std::string name;

    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Centroid of the current touches (the last ones after they ended) in `view` (null: window).
    virtual gfx::Point locationInView(const View* view) const;
    gfx::Point locationOfTouch(size_t index, const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // Touch handling, called by the window.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible, forgetting the touches (after a gesture is over).
    virtual void reset();

    // Whether this recognizer may start now (its own rules and the delegate's).
    bool shouldBegin();
    bool canRecognizeSimultaneouslyWith(GestureRecognizer& other);
    bool isFinished() const;
    // Has seen touches since the last reset (so recognizers that wait on it must wait).
    bool isActive() const { return active_; }
    // The other recognizers competing for the same touches (set by the window for a touch sequence).
    void setCompetitors(std::vector<std::weak_ptr<GestureRecognizer>> competitors) {
        competitors_ = std::move(competitors);
    }
    const std::vector<std::weak_ptr<GestureRecognizer>>& competitors() const { return competitors_; }

protected:
    friend class View;
    void setView(std::weak_ptr<View> view) { view_ = std::move(view); }
    void notifyTargets();
    // Called when a recognizer this one waits on has failed or recognized.
    void dependencyResolved();
    // Media time of the last touch event handled.
    double lastTimestamp() const { return lastTimestamp_; }
    const TouchSet& touches() const { return touches_; }
    void trackTouches(const TouchSet& touches, const Event& event);
    void untrackTouches(const TouchSet& touches);
    // A generation number for delayed checks: any state change or reset makes older checks stale.
    unsigned long generation() const { return generation_; }
    void invalidateTimers() { ++generation_; }
    // Runs `check` after `seconds` on the clock if neither the state nor the timers changed by then.
    void after(double seconds, std::function<void()> check);

private:
    bool waitingForDependencies();
    void applyState(GestureState state);

    GestureState state_ = GestureState::Possible;
    std::weak_ptr<View> view_;
    std::vector<Action> targets_;
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> waiters_;
    std::vector<std::weak_ptr<GestureRecognizer>> competitors_;
    TouchSet touches_;
    std::vector<gfx::Point> lastLocations_;
    double lastTimestamp_ = 0;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool active_ = false;  // has received touches since its last reset
    bool pendingRecognition_ = false;
    GestureState pendingState_ = GestureState::Possible;
    unsigned long generation_ = 0;
};

}  // namespace views
