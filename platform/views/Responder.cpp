/*
 * Keeps one first responder for the whole program and forwards what a responder does not take
 * itself. A change of holder makes the previous one resign first, and either side can refuse.
 * Touches climb nextResponder() until an override stops them or the chain ends; targetForAction()
 * searches that same chain, while performAction() asks just the responder it is called on.
 */
#include "views/Responder.h"

namespace views {
namespace {
Responder* firstResponder = nullptr;
}

Responder::~Responder() {
    // The pointer owns nothing, so it must not outlive its responder. No change is announced, as
    // overrides can no longer run here.
    if (firstResponder == this) firstResponder = nullptr;
}

Responder* Responder::currentFirstResponder() {
    return firstResponder;
}

bool Responder::isFirstResponder() const {
    return firstResponder == this;
}

bool Responder::becomeFirstResponder() {
    if (firstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (firstResponder && !firstResponder->resignFirstResponder()) return false;
    firstResponder = this;
    firstResponderDidChange();
    return true;
}

bool Responder::resignFirstResponder() {
    if (firstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    firstResponder = nullptr;
    firstResponderDidChange();
    return true;
}

void Responder::touchesBegan(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesCancelled(t, e);
}

void Responder::setAction(const std::string& name, std::function<void(Responder*)> handler) {
    if (handler) {
        actions_[name] = std::move(handler);
    } else {
        actions_.erase(name);
    }
}

bool Responder::canPerformAction(std::string_view name) const {
    return actions_.find(name) != actions_.end();
}

bool Responder::performAction(std::string_view name, Responder* sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return false;
    // Runs a copy, since the handler may replace or erase its own entry through setAction() while
    // it runs.
    auto handler = it->second;
    handler(sender);
    return true;
}

Responder* Responder::targetForAction(std::string_view name) {
    for (Responder* r = this; r; r = r->nextResponder()) {
        if (r->canPerformAction(name)) return r;
    }
    return nullptr;
}

}  // namespace views
