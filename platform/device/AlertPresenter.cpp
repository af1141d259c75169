#include "device/AlertPresenter.h"

#include "base/Log.h"

namespace device {

AlertPresenter& AlertPresenter::shared() {
    static AlertPresenter* presenter = new AlertPresenter();  // lives for the whole process
    return *presenter;
}

void AlertPresenter::present(Alert alert) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(alert));
    if (!current_) showNextLocked();
}

void AlertPresenter::showNextLocked() {
    if (waiting_.empty()) return;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    base::Log::info("[Alert]: %s: %s", current_->title.c_str(), current_->message.c_str());
    Alert record{current_->title, current_->message, {}};
    for (const auto& action : current_->actions)
        record.actions.push_back({action.title, action.style, nullptr});
    shown_.push_back(std::move(record));
}

std::optional<Alert> AlertPresenter::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t AlertPresenter::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::vector<Alert> AlertPresenter::shownAlerts() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

bool AlertPresenter::chooseAction(const std::string& title) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (!current_) return false;
        const AlertAction* chosen = nullptr;
        for (const auto& action : current_->actions)
            if (action.title == title) chosen = &action;
        if (!chosen) return false;
        handler = chosen->handler;
        current_.reset();
        showNextLocked();
    }
    if (handler) handler();
    return true;
}

void AlertPresenter::reset() {
    std::lock_guard lock(mutex_);
    current_.reset();
    waiting_.clear();
    shown_.clear();
}

}  // namespace device
