/*
 * Runs the registered steps once, between closing the dispatch queues and waiting for their
 * remaining work, and remembers whether that work ended in time.
 */
#include "base/Shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/DispatchQueue.h"

namespace base {

namespace {
struct State {
    std::mutex mutex;
    std::vector<std::function<void()>> steps;
    bool ran = false;
    bool quiet = false;
};
State& state() {
    static auto* s = new State;  // steps may be added from static objects' constructors
    return *s;
}
}  // namespace

void Shutdown::addStep(std::function<void()> step) {
    std::lock_guard lock(state().mutex);
    state().steps.push_back(std::move(step));
}

bool Shutdown::run(double graceSeconds) {
    auto& s = state();
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(s.mutex);
        if (s.ran) return s.quiet;
        s.ran = true;
        // Taken out under the lock but run without it, so a step that calls addStep does not
        // deadlock.
        steps.swap(s.steps);
    }
    DispatchQueue::close();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
    bool quiet = DispatchQueue::waitUntilIdle(graceSeconds);
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
    return quiet;
}

int Shutdown::finish(int code, double graceSeconds) {
    if (run(graceSeconds)) return code;
    // _Exit skips static destructors, which running work may still need, and need not flush
    // streams, so that is done first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace base
