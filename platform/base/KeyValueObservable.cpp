/*
 * Keeps a table from key to observer list, made on first need, so an object without observers
 * holds only a null pointer. observe() creates the table and the key's list, while hasObservers()
 * and didChange() only look them up and end early when either is absent. The table's mutex covers
 * the lookup alone. Callbacks run after it is released, with the list held by shared_ptr, so they
 * may observe other keys of the same object.
 */
#include "base/KeyValueObservable.h"

#include <map>
#include <mutex>

#include "base/ObserverList.h"

namespace base {

struct KeyValueObservable::State {
    mutable std::mutex mutex;
    // The transparent std::less<> lets find() look up a string_view without building a
    // std::string.
    std::map<std::string, std::shared_ptr<ObserverList<>>, std::less<>> byKey;

    std::shared_ptr<ObserverList<>> find(std::string_view key) const {
        std::lock_guard lock(mutex);
        auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : found->second;
    }
};

KeyValueObservable::KeyValueObservable() = default;

KeyValueObservable::~KeyValueObservable() {
    delete state_.load(std::memory_order_acquire);
}

KeyValueObservable::State& KeyValueObservable::state() const {
    State* state = state_.load(std::memory_order_acquire);
    if (state) return *state;
    auto* made = new State;
    // When two threads race here, the loser's `state` is overwritten with the winner's pointer,
    // and the acquire order on failure makes that State's contents visible.
    if (state_.compare_exchange_strong(state, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return *made;
    delete made;  // another thread made it first
    return *state;
}

Subscription KeyValueObservable::observe(std::string key, std::function<void()> callback,
                                         bool initial) const {
    std::shared_ptr<ObserverList<>> list;
    {
        State& state = this->state();
        std::lock_guard lock(state.mutex);
        auto& slot = state.byKey[std::move(key)];
        if (!slot) slot = std::make_shared<ObserverList<>>();
        list = slot;
    }
    // This has to come before the next line, which moves the callback away.
    if (initial) callback();
    return list->add(std::move(callback));
}

bool KeyValueObservable::hasObservers(std::string_view key) const {
    const State* state = state_.load(std::memory_order_acquire);
    auto list = state ? state->find(key) : nullptr;
    return list && !list->empty();
}

void KeyValueObservable::didChange(std::string_view key) const {
    const State* state = state_.load(std::memory_order_acquire);
    if (!state) return;
    if (auto list = state->find(key)) list->notify();
}

}  // namespace base
