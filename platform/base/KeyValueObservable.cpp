#include "base/KeyValueObservable.h"

#include <map>
#include <mutex>

#include "base/ObserverList.h"

namespace base {

struct KeyValueObservable::State {
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<ObserverList<>>, std::less<>> byKey;

    std::shared_ptr<ObserverList<>> find(std::string_view key) const {
        std::lock_guard lock(mutex);
        auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : found->second;
    }
};

KeyValueObservable::KeyValueObservable() : state_(std::make_shared<State>()) {}

KeyValueObservable::~KeyValueObservable() = default;

Subscription KeyValueObservable::observe(std::string key, std::function<void()> callback, bool initial) const {
    std::shared_ptr<ObserverList<>> list;
    {
        std::lock_guard lock(state_->mutex);
        auto& slot = state_->byKey[std::move(key)];
        if (!slot) slot = std::make_shared<ObserverList<>>();
        list = slot;
    }
    if (initial) callback();
    return list->add(std::move(callback));
}

bool KeyValueObservable::hasObservers(std::string_view key) const {
    auto list = state_->find(key);
    return list && !list->empty();
}

void KeyValueObservable::didChange(std::string_view key) const {
    if (auto list = state_->find(key)) list->notify();
}

}  // namespace base
