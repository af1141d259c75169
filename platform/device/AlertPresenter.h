// The least alert interface: a title, a message and actions, shown one at a time.
//
// While an alert is on screen a newly presented one waits and is shown when the one before it is closed
// (an alert is never dropped). Choosing an action closes the alert, then runs the action's handler. Each
// presentation writes the console line "[Alert]: <title>: <message>". It stands for the system's alert: on
// its own it shows nothing, so the application installs a display that puts each alert in its window as the
// application's own alert, whose buttons choose the action here. Tests inspect and answer the alerts through
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

    // What shows the alerts to the person: `show` hears each alert as it comes on screen with its number,
    // `close` the number of an alert closed here (an action chosen through chooseAction, or reset). Either
    // may be called on any thread and must not call back into the presenter before returning.
    struct Display {
        std::function<void(const Alert& alert, std::uint64_t number)> show;
        std::function<void(std::uint64_t number)> close;
    };
    // Installed once by the application; it stays through reset().
    void setDisplay(Display display);

    void present(Alert alert);
    // The alert on screen, if any, and the number of alerts waiting behind it.
    std::optional<Alert> current() const;
    std::size_t waitingCount() const;
    // Every alert shown so far, oldest first (titles and messages).
    std::vector<Alert> shownAlerts() const;

    // The person chooses the action with this title on the alert on screen; false when there is none.
    bool chooseAction(const std::string& title);
    // The same, only while the alert on screen is the one with this number (a button of a shown alert).
    bool chooseAction(std::uint64_t number, const std::string& title);
    // Closes every alert, forgets the history (tests).
    void reset();

private:
    // Puts the next waiting alert on screen; answers what the display is to show, if anything.
    std::optional<std::pair<Alert, std::uint64_t>> showNextLocked();
    bool choose(std::optional<std::uint64_t> number, const std::string& title);

    mutable std::mutex mutex_;
    Display display_;
    std::uint64_t number_ = 0;  // of the alert on screen
    std::optional<Alert> current_;
    std::deque<Alert> waiting_;
    std::vector<Alert> shown_;
};

}  // namespace device
