// Counts the animations started together (one animation block, one transaction) and calls the group's
// completion once, when the last of them has stopped: finished is true only if every one ran to its end.
// A group that started nothing completes (finished) at the engine's next wake-up after it is closed.
#pragma once

#include <functional>
#include <memory>

namespace views {

class CompletionGroup : public std::enable_shared_from_this<CompletionGroup> {
public:
    explicit CompletionGroup(std::function<void(bool finished)> completion)
        : completion_(std::move(completion)) {}

    void add() { ++pending_; }
    // One member stopped. Runs the completion when it was the last one and the group is closed.
    void done(bool finished);
    // No more members will join.
    void close();
    int pending() const { return pending_; }

private:
    void fire();
    std::function<void(bool)> completion_;
    int pending_ = 0;
    bool allFinished_ = true;
    bool closed_ = false;
    bool fired_ = false;
};

}  // namespace views
