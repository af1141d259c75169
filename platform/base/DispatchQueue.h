// Serial and concurrent work queues, in the manner of the platform's dispatch queues.
//
// - main(): served by the main RunLoop on the main thread.
// - serial(label): runs its tasks one at a time, in order. Queues share a pool of worker threads that grows
//   when all workers are busy and shrinks when they are idle, so a queue costs no thread while it has no
//   work.
// - global(): a concurrent queue on the same pool.
// Delays (asyncAfter) are measured on base::Clock::current().
//
// Deterministic mode, for tests (setDeterministicForTesting(true), also turned on by the ManualClockFixture):
// no worker thread runs anything. Every queue's tasks wait, in one FIFO in posting order, until the main
// thread pumps them with ManualClock::advance / ManualClock::runUntilIdle / RunLoop::runUntilIdle /
// RunLoop::runUntil. Each queue still runs its own tasks in order, one at a time, and isCurrent() answers
// true for the queue whose task is running. Work posted from other threads (an HTTP thread) joins the same
// FIFO.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace base {

using Task = std::function<void()>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
    struct Private {};

public:
    enum class Kind { Main, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();  // concurrent
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    void async(Task task);
    // Runs `task` on this queue once `seconds` have passed on the clock.
    void asyncAfter(double seconds, Task task);
    // Runs `task` on this queue and waits for it (after the tasks posted before it). Called from this queue's
    // own work it runs inline instead of waiting for itself. An exception thrown by `task` reaches the
    // caller.
    void sync(Task task);
    // True while this queue's work is running on the calling thread; main() also answers true on the main
    // thread outside any other queue's work.
    bool isCurrent() const;
    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    // True on the main thread (in deterministic mode: on the main thread outside other queues' work).
    static bool isMainThread();

    static void setDeterministicForTesting(bool on);
    static bool isDeterministic();
    // Drops every task still waiting in deterministic mode (test teardown). Returns how many were dropped.
    static std::size_t discardPendingForTesting();

    // The process's end (see base::Shutdown): from close() on, every queue drops the work it is given and the
    // work still waiting; work already running goes on. waitUntilIdle() waits up to `seconds` for the worker
    // threads to finish what they run; true when none runs anything anymore.
    static void close();
    static bool isClosed();
    static bool waitUntilIdle(double seconds);

    DispatchQueue(Private, Kind kind, std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

private:
    friend class RunLoop;

    // Runs the posted work that the calling thread may run: in deterministic mode every queue's, otherwise
    // the main queue's (main thread only). True when anything ran.
    static bool drainPosted();
    static bool runOneDeterministic();
    static bool runMainQueueTasks();
    static std::uint64_t activityCount();
    // Waits until activityCount() differs from `seen` or the deadline passes (a negative timeout waits
    // forever).
    static void waitForActivity(std::uint64_t seen, double timeoutSeconds);
    static void signalActivity();
    static void setMainThreadToCurrent();

    void drainOnWorker();
    void runTask(Task& task);

    const Kind kind_;
    const std::string label_;
    std::mutex mutex_;
    std::deque<Task> pending_;  // threaded mode: main and serial queues
    bool draining_ = false;     // threaded mode, serial queue: a worker owns the queue
    bool busy_ = false;         // deterministic mode: a task of this queue is running (deterministic lock)
};

}  // namespace base
