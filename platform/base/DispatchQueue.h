// Serial and concurrent work queues, in the manner of the platform's dispatch queues.
//
// The main queue is served by the main RunLoop on the main thread (in tests: by ManualClock::advance /
// runUntilIdle and RunLoop::runUntilIdle on the test thread). A serial queue runs its tasks in order on a
// worker of its own. Delays are measured on base::Clock::current().
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace base {

using Task = std::function<void()>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    virtual ~DispatchQueue() = default;

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();  // concurrent pool
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    virtual void async(Task task) = 0;
    // Runs `task` once `seconds` have passed on the clock.
    virtual void asyncAfter(double seconds, Task task);
    // Runs `task` on this queue and waits for it. Called on the queue itself, runs it inline.
    virtual void sync(Task task) = 0;
    // True on the thread currently running this queue's work.
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

    static bool isMainThread();

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}
    std::string label_;
};

}  // namespace base
