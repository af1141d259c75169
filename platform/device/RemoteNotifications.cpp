/*
 * Records what the application asks for and passes the system's simulated answers to a delegate.
 * Requests and answers aren't linked: asking triggers nothing, so the driver calls the answering
 * methods itself. The delegate is held weakly and locked for the length of each call; when none is
 * alive, the answer is dropped.
 */
#include "device/RemoteNotifications.h"

namespace device {

RemoteNotifications& RemoteNotifications::shared() {
    static RemoteNotifications instance;
    return instance;
}

void RemoteNotifications::registerUserNotificationSettings(unsigned types) {
    requestedSettings_ = types;
}

void RemoteNotifications::registerForRemoteNotifications() {
    ++remoteRequests_;
}

void RemoteNotifications::grantSettings(unsigned types) {
    if (auto d = delegate()) d->didRegisterUserNotificationSettings(types);
}

void RemoteNotifications::deliverDeviceToken(const base::Data& token) {
    if (auto d = delegate()) d->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void RemoteNotifications::failRegistration(const base::Error& error) {
    if (auto d = delegate()) d->didFailToRegisterForRemoteNotificationsWithError(error);
}

// Without a living delegate the completion is dropped uncalled too.
void RemoteNotifications::deliverRemoteNotification(const base::Dictionary& payload,
                                                    std::function<void(BackgroundFetchResult)> completion) {
    if (auto d = delegate()) d->didReceiveRemoteNotification(payload, std::move(completion));
}

// Forgets the delegate as well, so it has to be set again before further answers can arrive.
void RemoteNotifications::reset() {
    delegate_.reset();
    requestedSettings_.reset();
    remoteRequests_ = 0;
}

}  // namespace device
