// Local notifications, in the manner of the phone's user-notification center: the application asks for
// permission, adds notification requests (delivered at once; there are no triggers here), and a delegate
// hears when a notification is presented while the application is in front and when the person opens one.
//
// Every added request is recorded (delivered()), so tests read what the application posted. On a desktop
// with a session bus, and once the application switched desktop delivery on, a request is also shown as a
// desktop notification (org.freedesktop.Notifications over D-Bus, on a worker queue); a refused call then
// completes the add with an error. The application icon's badge is views::Application's.
//
// What the system would answer (the permission prompt, the settings, a refused request, the person's tap) is
// scripted by whoever drives it (tests). Entry points and the delegate run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Value.h"
#include "device/Authorization.h"
#include "device/RemoteNotifications.h"

namespace device {

// The permission asked for, and how a notification presented in front is shown: the bits of the
// user-notification types (None, Badge, Sound, Alert).
namespace AuthorizationOption = UserNotificationType;
namespace PresentationOption = UserNotificationType;

struct NotificationContent {
    std::string title;
    std::string body;
    std::optional<long> badge;  // nothing: the badge is left as it is
    base::Dictionary userInfo;
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification arrives while the application is in front; the completion takes the presentation
    // options.
    virtual void willPresentNotification(const NotificationRequest& /*notification*/,
                                         std::function<void(unsigned options)> completion) {
        completion(PresentationOption::None);
    }
    // The person opened a notification.
    virtual void didReceiveNotificationResponse(const NotificationRequest& /*notification*/,
                                                std::function<void()> completion) {
        completion();
    }
    virtual void openSettingsForNotification(const NotificationRequest* /*notification*/) {}
};

class UserNotificationCenter {
public:
    using AddCompletion = std::function<void(const std::optional<base::Error>& error)>;

    static UserNotificationCenter& current();

    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }

    // Permission. The answer comes on the calling thread: granted or not as scripted (granted by default);
    // the status becomes Authorized or Denied.
    void requestAuthorization(
        unsigned options, std::function<void(bool granted, const std::optional<base::Error>&)> completion);
    void getNotificationSettings(std::function<void(AuthorizationStatus status)> completion);

    // Delivers the request at once. The completion runs once: with nothing when the notification was posted,
    // with an error when it was refused.
    void addNotificationRequest(const NotificationRequest& request, AddCompletion completion = nullptr);

    // Shows posted notifications on the desktop (when a session bus is there).
    void setDesktopDelivery(bool enabled) { desktopDelivery_ = enabled; }
    bool desktopDelivery() const { return desktopDelivery_; }

    // --- Record and script (tests) ---
    const std::vector<NotificationRequest>& delivered() const { return delivered_; }
    std::optional<unsigned> requestedAuthorization() const { return requestedAuthorization_; }
    void setAuthorizationAnswer(bool granted) { grantAnswer_ = granted; }
    void setAuthorizationStatus(AuthorizationStatus status) { status_ = status; }
    // The next added request is refused with this error.
    void refuseNextRequest(base::Error error) { refusal_ = std::move(error); }
    // The delivered notification arrives while the application is in front; answers the options the delegate
    // chose (nothing when there is no delegate or it has not completed).
    std::optional<unsigned> presentInForeground(const NotificationRequest& notification);
    // The person opens a delivered notification; true when the delegate completed.
    bool open(const NotificationRequest& notification);
    void reset();

private:
    UserNotificationCenter() = default;

    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    std::vector<NotificationRequest> delivered_;
    std::optional<unsigned> requestedAuthorization_;
    bool grantAnswer_ = true;
    AuthorizationStatus status_ = AuthorizationStatus::NotDetermined;
    std::optional<base::Error> refusal_;
    bool desktopDelivery_ = false;
};

}  // namespace device
