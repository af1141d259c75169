// An observer registration that ends when this handle is destroyed (or cancel() is called).
//
// Once cancel() returns, the callback is not running on another thread and will not be called again; a
// callback may cancel its own or another subscription while it runs. Because cancel() waits for a callback
// running on another thread, do not cancel while holding a lock that the callback itself takes.
#pragma once

#include <functional>
#include <utility>

namespace base {

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    bool active() const { return static_cast<bool>(cancel_); }
    explicit operator bool() const { return active(); }

private:
    std::function<void()> cancel_;
};

// The notification center's name for the same handle.
using ObserverToken = Subscription;

}  // namespace base
