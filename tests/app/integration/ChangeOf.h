// Waits for the answer of a request object in the integration tests: answers come from the HTTP callback
// queues, so the wait is in real time (at most 60 s).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace murvel {

// Runs `action` and waits until `key` of `request` changes; false when it did not within 60 s.
template <class R, class Action>
bool changeOf(const std::shared_ptr<R>& request, const char* key, Action action) {
    std::mutex lock;
    std::condition_variable changed;
    bool seen = false;
    auto subscription = request->observe(key, [&] {
        std::lock_guard guard(lock);
        seen = true;
        changed.notify_all();
    });
    action();
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), [&] { return seen; });
}

}  // namespace murvel
