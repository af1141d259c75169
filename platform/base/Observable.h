// A value whose changes can be observed: set() tells every observer the old and the new value, on the thread
// that set it (every set, also one that does not change the value).
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "base/ObserverList.h"
#include "base/Subscription.h"

namespace base {

template <class T>
class Observable {
public:
    using Callback = std::function<void(const T& oldValue, const T& newValue)>;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        T old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(value_, value);
        }
        observers_.notify(old, value);
    }

    // With `initial`, the callback is first called at once with the current value as old and new.
    Subscription observe(Callback callback, bool initial = false) {
        if (initial) {
            T current = get();
            callback(current, current);
        }
        return observers_.add(std::move(callback));
    }

private:
    mutable std::mutex mutex_;
    T value_{};
    ObserverList<const T&, const T&> observers_;
};

}  // namespace base
