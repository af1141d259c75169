// A view that sends actions to targets when events happen to it (touch down, touch up inside, value
// changed...), and has the highlighted, selected and enabled states. Touches are tracked by the control
// itself: touch-up inside is a lift within 70 points of its bounds.
#pragma once

#include <functional>
#include <vector>

#include "views/View.h"

namespace views {

namespace ControlEvent {
constexpr unsigned TouchDown = 1 << 0;
constexpr unsigned TouchDownRepeat = 1 << 1;
constexpr unsigned TouchDragInside = 1 << 2;
constexpr unsigned TouchDragOutside = 1 << 3;
constexpr unsigned TouchDragEnter = 1 << 4;
constexpr unsigned TouchDragExit = 1 << 5;
constexpr unsigned TouchUpInside = 1 << 6;
constexpr unsigned TouchUpOutside = 1 << 7;
constexpr unsigned TouchCancel = 1 << 8;
constexpr unsigned ValueChanged = 1 << 12;
constexpr unsigned PrimaryActionTriggered = 1 << 13;
constexpr unsigned EditingDidBegin = 1 << 16;
constexpr unsigned EditingChanged = 1 << 17;
constexpr unsigned EditingDidEnd = 1 << 18;
constexpr unsigned EditingDidEndOnExit = 1 << 19;
constexpr unsigned AllTouchEvents = 0x0FFF;
constexpr unsigned AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1 << 0;
constexpr unsigned Disabled = 1 << 1;
constexpr unsigned Selected = 1 << 2;
}  // namespace ControlState

class Control : public View {
public:
    using View::View;
    using Action = std::function<void(Control& sender)>;

    // Returns an id for removeTarget.
    int addTarget(Action action, unsigned events);
    // A named action sent through the application (nil target: up the responder chain from the first
    // responder), as storyboards wire them.
    int addAction(const std::string& name, Responder* target, unsigned events);
    void removeTarget(int id);
    // Runs the actions registered for any of `events`.
    void sendActionsForControlEvents(unsigned events);
    // The actions registered for any of `events`, in the order added (a template's actions copied onto
    // another control then receive that control as the sender).
    std::vector<Action> actionsForControlEvents(unsigned events) const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    virtual void stateDidChange() { setNeedsDisplay(); }
    // Subclasses that track touches themselves (sliders, switches) override these.
    virtual bool beginTracking(const Touch&) { return true; }
    virtual bool continueTracking(const Touch&) { return true; }
    virtual void endTracking(const Touch*) {}

private:
    struct Target {
        int id;
        unsigned events;
        Action action;
    };
    bool inside(const Touch& touch) const;
    std::vector<Target> targets_;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

}  // namespace views
