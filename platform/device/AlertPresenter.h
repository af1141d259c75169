// The least alert interface: a title, a message and actions, shown one at a time.
//
// While an alert is on screen a newly presented one waits and is shown when the one before it is closed
// (an alert is never dropped). Choosing an action closes the alert, then runs the action's handler. Each
// presentation writes the console line "[Alert]: <title>: <message>". It stands for the system's alert; the
// application's own alert is a view of the application. Tests inspect and answer the alerts through it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct AlertAction {
    enum Style { Default = 0, Cancel = 1, Destructive = 2 };
    std::string title;
    Style style = Default;
    std::function<void()> handler;  // may be empty
};

struct Alert {
    std::string title;
    std::string message;
    std::vector<AlertAction> actions;
};

class AlertPresenter {
public:
    static AlertPresenter& shared();

    void present(Alert alert);
    // The alert on screen, if any, and the number of alerts waiting behind it.
    std::optional<Alert> current() const;
    std::size_t waitingCount() const;
    // Every alert shown so far, oldest first (titles and messages).
    std::vector<Alert> shownAlerts() const;

    // The person chooses the action with this title on the alert on screen; false when there is none.
    bool chooseAction(const std::string& title);
    // Closes every alert, forgets the history (tests).
    void reset();

private:
    void showNextLocked();

    mutable std::mutex mutex_;
    std::optional<Alert> current_;
    std::deque<Alert> waiting_;
    std::vector<Alert> shown_;
};

}  // namespace device
