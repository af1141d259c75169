// User-notification permission and remote (push) notifications. A desktop has no push service, so this is a
// stand-in: what the application asks for is recorded, and what the system would answer (the granted
// settings, a device token, a failed registration, an arriving payload) is delivered to the delegate by
// whoever drives it (tests). Everything runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/Value.h"

namespace device {

namespace UserNotificationType {
constexpr unsigned None = 0;
constexpr unsigned Badge = 1 << 0;
constexpr unsigned Sound = 1 << 1;
constexpr unsigned Alert = 1 << 2;
}  // namespace UserNotificationType

enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

class RemoteNotificationsDelegate {
public:
    virtual ~RemoteNotificationsDelegate() = default;
    virtual void didRegisterUserNotificationSettings(unsigned /*types*/) {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const base::Data& /*token*/) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(const base::Error& /*error*/) {}
    virtual void didReceiveRemoteNotification(const base::Dictionary& /*payload*/) {}
    virtual void didReceiveRemoteNotification(const base::Dictionary& payload,
                                              std::function<void(BackgroundFetchResult)> completion) {
        didReceiveRemoteNotification(payload);
        if (completion) completion(BackgroundFetchResult::NoData);
    }
};

class RemoteNotifications {
public:
    static RemoteNotifications& shared();

    void setDelegate(std::weak_ptr<RemoteNotificationsDelegate> delegate) { delegate_ = std::move(delegate); }

    // What the application asks for.
    void registerUserNotificationSettings(unsigned types);
    void registerForRemoteNotifications();
    // The types asked for last (nothing before the first request) and the remote registrations asked for.
    const std::optional<unsigned>& requestedSettings() const { return requestedSettings_; }
    int remoteRegistrationRequests() const { return remoteRequests_; }

    // What the system answers (driven by tests).
    void grantSettings(unsigned types);
    void deliverDeviceToken(const base::Data& token);
    void failRegistration(const base::Error& error);
    void deliverRemoteNotification(const base::Dictionary& payload,
                                   std::function<void(BackgroundFetchResult)> completion = nullptr);

    void reset();

private:
    std::shared_ptr<RemoteNotificationsDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<RemoteNotificationsDelegate> delegate_;
    std::optional<unsigned> requestedSettings_;
    int remoteRequests_ = 0;
};

}  // namespace device
