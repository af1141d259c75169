// A base for objects that publish several observable properties under key names ("response", "items",
// "count"...). The object calls didChange("key") after changing a property; observers of that key are called
// on that thread and read the new state through the object's getters.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Subscription.h"

namespace base {

class KeyValueObservable {
public:
    // With `initial`, the callback is also called at once.
    Subscription observe(std::string key, std::function<void()> callback, bool initial = false) const;
    bool hasObservers(std::string_view key) const;

protected:
    KeyValueObservable();
    ~KeyValueObservable();
    KeyValueObservable(const KeyValueObservable&) = delete;
    KeyValueObservable& operator=(const KeyValueObservable&) = delete;

    void didChange(std::string_view key) const;

private:
    struct State;
    // Made with the first observer: most objects are never observed.
    State& state() const;
    mutable std::atomic<State*> state_{nullptr};
};

}  // namespace base
