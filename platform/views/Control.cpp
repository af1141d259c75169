/*
 * Turns touches into control events and passes them to the registered actions. The touch methods
 * first update the tracking, inside and highlighted state, then send the events, so an action sees
 * the control as the touch left it. The setters report to stateDidChange only when a value really
 * changes.
 */
#include "views/Control.h"

#include <algorithm>

#include "views/Application.h"

namespace views {

int Control::addTarget(Action action, unsigned events) {
    // Ids come from a rising counter, so removing a target does not free its id for a later one.
    int id = nextId_++;
    targets_.push_back({id, events, std::move(action)});
    return id;
}

int Control::addAction(const std::string& name, Responder* target, unsigned events) {
    // The raw target pointer is captured without ownership, so the target must outlive this
    // registration.
    return addTarget(
        [name, target](Control& sender) { Application::shared().sendAction(name, target, &sender); }, events);
}

void Control::removeTarget(int id) {
    std::erase_if(targets_, [id](const Target& t) { return t.id == id; });
}

void Control::sendActionsForControlEvents(unsigned events) {
    // An action may drop the last outside reference to the control; this one keeps it alive until
    // the loop ends.
    auto keep = shared_from_this();
    // Actions may add or remove targets, which would upset iteration over the member. A target
    // removed during the loop is still called this time.
    auto targets = targets_;
    for (auto& t : targets) {
        if (t.events & events) t.action(*this);
    }
}

std::vector<Control::Action> Control::actionsForControlEvents(unsigned events) const {
    std::vector<Action> actions;
    for (const auto& t : targets_) {
        if (t.events & events) actions.push_back(t.action);
    }
    return actions;
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setUserInteractionEnabled(enabled);
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

bool Control::inside(const Touch& touch) const {
    // The negative inset widens the bounds by 70 on every side: for a control 100 wide with its
    // origin at 0, x = -60 is inside and x = -80 is outside.
    return bounds().insetBy(-70, -70).contains(touch.locationInView(this));
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
    if (!enabled_ || touches.empty()) return;
    const Touch& t = *touches.front();
    tracking_ = beginTracking(t);
    touchInside_ = true;
    setHighlighted(true);
    // Both bits go out in one call, so an action registered for both runs once per touch.
    sendActionsForControlEvents(t.tapCount > 1 ? ControlEvent::TouchDown | ControlEvent::TouchDownRepeat
                                               : ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
    if (!enabled_ || touches.empty() || !tracking_) return;
    const Touch& t = *touches.front();
    bool now = inside(t);
    unsigned events = now ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Compared before touchInside_ is overwritten, so enter and exit are sent only on the move
    // that crosses the edge, together with the drag event.
    if (now != touchInside_) events |= now ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    touchInside_ = now;
    setHighlighted(now);
    // A false result ends tracking for later moves, but this move's events are still sent.
    tracking_ = continueTracking(t);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
    if (!enabled_ || touches.empty()) return;
    const Touch& t = *touches.front();
    bool in = inside(t);
    tracking_ = false;
    touchInside_ = in;
    setHighlighted(false);
    endTracking(&t);
    sendActionsForControlEvents(in ? ControlEvent::TouchUpInside | ControlEvent::PrimaryActionTriggered
                                   : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&) {
    tracking_ = false;
    setHighlighted(false);
    // The null touch marks a cancellation, as opposed to the touch passed when it ends normally.
    endTracking(nullptr);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace views
