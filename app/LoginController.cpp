#include "LoginController.h"

namespace murvel {

LoginController& LoginController::controller() {
    static LoginController* shared = new LoginController();  // lives for the whole process
    return *shared;
}

std::optional<std::string> LoginController::sessionId() const {
    std::lock_guard guard(lock_);
    return sessionId_;
}

void LoginController::setSessionId(std::optional<std::string> sessionId) {
    std::lock_guard guard(lock_);
    sessionId_ = std::move(sessionId);
}

void LoginController::loginWithReason(int reason) {
    std::function<void(int)> handler;
    {
        std::lock_guard guard(lock_);
        requestedReasons_.push_back(reason);
        handler = loginHandler_;
    }
    if (handler) handler(reason);
}

std::vector<int> LoginController::requestedLoginReasons() const {
    std::lock_guard guard(lock_);
    return requestedReasons_;
}

void LoginController::setLoginHandler(std::function<void(int reason)> handler) {
    std::lock_guard guard(lock_);
    loginHandler_ = std::move(handler);
}

void LoginController::reset() {
    std::lock_guard guard(lock_);
    sessionId_.reset();
    requestedReasons_.clear();
    loginHandler_ = nullptr;
}

}  // namespace murvel
