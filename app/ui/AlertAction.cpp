/*
 * Moves title, style and handler into an action and makes shared instances; a copy is a separate
 * object, so laying out one leaves the other's button alone.
 */
#include "ui/AlertAction.h"

#include "views/Button.h"

namespace murvel {

AlertAction::AlertAction(std::string title, int style, Handler handler)
    : handler_(std::move(handler)), title_(std::move(title)), style_(style) {}

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::string title, int style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<AlertAction> AlertAction::copy() const {
    return std::make_shared<AlertAction>(title_, style_, handler_);
}

}  // namespace murvel
