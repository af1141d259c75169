/*
 * Queues alerts and lets one at a time be current, numbering each as it comes on screen. present()
 * and choose() both advance the queue through showNextLocked(). They change state under the mutex
 * but call the display and the action handlers after releasing it.
 */
#include "device/AlertPresenter.h"

#include "base/Log.h"

namespace device {

AlertPresenter& AlertPresenter::shared() {
    static AlertPresenter* presenter = new AlertPresenter();  // lives for the whole process
    return *presenter;
}

void AlertPresenter::setDisplay(Display display) {
    std::lock_guard lock(mutex_);
    display_ = std::move(display);
}

void AlertPresenter::present(Alert alert) {
    std::optional<std::pair<Alert, std::uint64_t>> shown;
    Display display;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(alert));
        // With an alert already current this one just waits; choose() brings it up later.
        if (!current_) shown = showNextLocked();
        display = display_;
    }
    if (shown && display.show) display.show(shown->first, shown->second);
}

// The caller must hold mutex_. The first alert gets number 1. The returned and remembered record
// carries no handlers, so an action can only be run through choose().
std::optional<std::pair<Alert, std::uint64_t>> AlertPresenter::showNextLocked() {
    if (waiting_.empty()) return std::nullopt;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    ++number_;
    base::Log::info("[Alert]: %s: %s", current_->title.c_str(), current_->message.c_str());
    Alert record{current_->title, current_->message, {}};
    for (const auto& action : current_->actions)
        record.actions.push_back({action.title, action.style, nullptr});
    shown_.push_back(record);
    return std::make_pair(std::move(record), number_);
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
    return choose(std::nullopt, title);
}

bool AlertPresenter::chooseAction(std::uint64_t number, const std::string& title) {
    return choose(number, title);
}

// Say alert 1 is shown and a second waits: choosing on 1 closes 1, shows 2, then runs the handler
// of 1. A second tap still carrying number 1 no longer matches and answers false.
bool AlertPresenter::choose(std::optional<std::uint64_t> number, const std::string& title) {
    std::function<void()> handler;
    std::optional<std::pair<Alert, std::uint64_t>> shown;
    std::uint64_t closed = 0;
    Display display;
    {
        std::lock_guard lock(mutex_);
        if (!current_ || (number && *number != number_)) return false;
        const AlertAction* chosen = nullptr;
        // The loop does not stop at a match, so of several actions with the same title the last is
        // chosen.
        for (const auto& action : current_->actions)
            if (action.title == title) chosen = &action;
        if (!chosen) return false;
        // Copied out because resetting current_ destroys the action that holds it.
        handler = chosen->handler;
        closed = number_;
        current_.reset();
        shown = showNextLocked();
        display = display_;
    }
    // The display closes its alert (a button tap has closed it already) before the next one shows.
    if (display.close) display.close(closed);
    if (shown && display.show) display.show(shown->first, shown->second);
    // Runs last and without the lock, so a handler may itself present another alert.
    if (handler) handler();
    return true;
}

void AlertPresenter::reset() {
    std::optional<std::uint64_t> closed;
    Display display;
    {
        std::lock_guard lock(mutex_);
        // number_ is not set back, so a number from before the reset cannot match a later alert.
        if (current_) closed = number_;
        current_.reset();
        waiting_.clear();
        shown_.clear();
        display = display_;
    }
    if (closed && display.close) display.close(*closed);
}

}  // namespace device
