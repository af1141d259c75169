// A list of callbacks that can be called from any thread, safe against removal during a call.
//
// notify() calls the callbacks registered at that moment, in registration order, on the calling thread,
// skipping those removed meanwhile. Removing a subscription waits for its callback to finish on other threads
// (a callback removing itself does not wait).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Subscription.h"

namespace base {

// Runs a callback unless it is closed; closing waits for a run in progress on another thread.
class CallGuard {
public:
    template <class F>
    bool run(F&& f) {
        std::lock_guard lock(mutex_);
        if (!open_) return false;
        std::forward<F>(f)();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

private:
    std::recursive_mutex mutex_;
    bool open_ = true;
};

template <class... Args>
class ObserverList {
public:
    using Callback = std::function<void(Args...)>;

    ObserverList() : state_(std::make_shared<State>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    Subscription add(Callback callback) {
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        return Subscription(
            [weakState = std::weak_ptr<State>(state_), weakEntry = std::weak_ptr<Entry>(entry)] {
                auto entry = weakEntry.lock();
                if (!entry) return;
                entry->guard.close();
                if (auto state = weakState.lock()) {
                    std::lock_guard lock(state->mutex);
                    auto& entries = state->entries;
                    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
                }
            });
    }

    void notify(Args... args) const {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->entries;
        }
        for (auto& entry : snapshot) entry->guard.run([&] { entry->callback(args...); });
    }

    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }
    bool empty() const { return size() == 0; }

private:
    struct Entry {
        CallGuard guard;
        Callback callback;
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

}  // namespace base
