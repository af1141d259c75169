/*
 * Delivers notifications through a single observer list. Each post reaches every registered
 * wrapper, and the wrapper itself filters by name and sender, then calls the callback directly or
 * sends it to its queue. Removal therefore has two parts: the list entry and the deliveries still
 * waiting in a queue.
 */
#include "base/NotificationCenter.h"

#include "base/DispatchQueue.h"

namespace base {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so it can still be used while static objects are being destroyed.
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(std::string name, NotificationSender sender, Dictionary userInfo) {
    post(Notification{std::move(name), std::move(sender).take(), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    observers_.notify(notification);
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* sender,
                                              std::shared_ptr<DispatchQueue> queue, Callback callback) {
    // Guards the deliveries that travel through a queue: once the token is gone they are dropped.
    auto queued = std::make_shared<CallGuard>();
    auto inner = std::make_shared<Subscription>(
        observers_.add([name = std::move(name), sender, queue = std::move(queue),
                        callback = std::move(callback), queued](const Notification& notification) {
            if (!name.empty() && notification.name != name) return;
            if (sender && notification.sender.get() != sender) return;
            if (!queue || queue->isCurrent()) {
                callback(notification);
                return;
            }
            // The lambda holds its own copy of the notification, which keeps a shared sender alive
            // until the queue gets to it.
            queue->async([queued, callback, notification] { queued->run([&] { callback(notification); }); });
        }));
    return ObserverToken([queued, inner] {
        // Closing drops deliveries still queued and waits for one running on another thread;
        // cancel() then stops new ones.
        queued->close();
        inner->cancel();
    });
}

}  // namespace base
