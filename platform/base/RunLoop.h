// The main run loop: runs the main queue's work on the main thread.
//
// The application calls RunLoop::main().run() on its main thread. Tests pump instead: runUntilIdle() runs
// everything that can run now; runUntil() also waits (on a condition variable, for real time) for work posted
// from other threads, such as an HTTP thread, until a condition holds.
#pragma once

#include <atomic>
#include <functional>

namespace base {

class RunLoop {
public:
    static RunLoop& main();

    // Makes the calling thread the main thread.
    void attachToCurrentThread();

    // Runs posted work (and, on the system clock, timers and delayed work as they fall due) until stop().
    void run();
    // Makes run() return after the work it is running; callable from any thread.
    void stop();

    // Runs what is due now on a manual clock and the posted work that this thread may run (in deterministic
    // mode every queue's, otherwise the main queue's), until nothing is left. Time does not move.
    void runUntilIdle();

    // Runs posted work until `predicate` holds, waiting for more work when there is none. Returns false when
    // `realTimeoutSeconds` of real time pass first (infinity waits for ever). A manual clock does not move.
    bool runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds);

    // Runs posted work only (not the clock's schedule). True when anything ran.
    bool drainPostedWork();

private:
    RunLoop() = default;
    std::atomic<bool> stopRequested_{false};
};

}  // namespace base
