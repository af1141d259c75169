// The responder chain: views, view controllers, windows and the application pass touches and actions that
// they do not handle to their next responder. Actions are named ("closeButtonPressed:") and registered by
// the responders that handle them, so that a control with no target reaches the first responder that does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "views/Touch.h"

namespace views {

class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the window's first responder (the previous one resigns first); false when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static Responder* currentFirstResponder();

    // Touches not handled go up the chain.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Named actions.
    void setAction(const std::string& name, std::function<void(Responder* sender)> handler);
    virtual bool canPerformAction(std::string_view name) const;
    // Runs the named action; false when this responder does not handle it.
    virtual bool performAction(std::string_view name, Responder* sender);
    // The first responder, from this one up the chain, that handles the action.
    Responder* targetForAction(std::string_view name);

    // The view controller of a view, or this for a view controller (null otherwise).
    virtual class ViewController* asViewController() { return nullptr; }
    virtual class View* asView() { return nullptr; }

protected:
    virtual void firstResponderDidChange() {}

private:
    std::map<std::string, std::function<void(Responder*)>, std::less<>> actions_;
};

}  // namespace views
