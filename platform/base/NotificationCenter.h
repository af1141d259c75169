// Named in-process notifications with a sender and a dictionary of user info.
//
// post() calls the matching observers in registration order. An observer without a queue is called at once on
// the posting thread; one with a queue is called on that queue (at once when it is that queue's current
// work, otherwise asynchronously). Observers are matched by name (empty: every name) and by sender (nullptr:
// every sender). The token returned by addObserver() removes the observer when it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/ObserverList.h"
#include "base/Subscription.h"
#include "base/Value.h"

namespace base {

class DispatchQueue;

struct Notification {
    std::string name;
    // The posting object: identity through get(); it is kept alive while the notification is delivered when
    // the poster passed a shared_ptr.
    std::shared_ptr<const void> sender;
    Dictionary userInfo;

    const void* object() const { return sender.get(); }
    // The sender as the type the poster passed it as (the observer must know that type).
    template <class T>
    std::shared_ptr<T> senderAs() const {
        return std::static_pointer_cast<T>(std::const_pointer_cast<void>(sender));
    }
};

// What post() accepts as sender: nothing, a shared_ptr (kept alive during delivery), or a raw pointer
// (identity only).
class NotificationSender {
public:
    NotificationSender(std::nullptr_t = nullptr) {}
    NotificationSender(const void* object) : sender_(std::shared_ptr<const void>(), object) {}
    template <class T>
    NotificationSender(std::shared_ptr<T> object) : sender_(std::move(object)) {}
    std::shared_ptr<const void> take() && { return std::move(sender_); }

private:
    std::shared_ptr<const void> sender_;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(std::string name, NotificationSender sender = nullptr, Dictionary userInfo = Dictionary());
    void post(const Notification& notification);

    ObserverToken addObserver(std::string name, const void* sender, std::shared_ptr<DispatchQueue> queue,
                              Callback callback);
    ObserverToken addObserver(std::string name, const void* sender, Callback callback) {
        return addObserver(std::move(name), sender, nullptr, std::move(callback));
    }

    std::size_t observerCount() const { return observers_.size(); }

private:
    ObserverList<const Notification&> observers_;
};

}  // namespace base
