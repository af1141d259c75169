/*
 * Records the application's notifications, gives the scripted answers to its requests and passes
 * notifications to the delegate. An added request is either refused by a waiting scripted error or
 * recorded. With desktop delivery on and a session bus announced, it then goes to a serial worker
 * queue, and its completion comes back on the main queue; otherwise the completion runs inside the
 * call. The members have no lock: the worker gets copies and touches none of them.
 */
#include "device/UserNotificationCenter.h"

#include <cstdlib>

#include "base/DispatchQueue.h"

#ifdef MURVEL_GIO
#include <gio/gio.h>
#endif

namespace device {

namespace {

#ifdef MURVEL_GIO
// Shows one notification through the desktop's notification service; nothing on success, else the error.
std::optional<base::Error> notifyDesktop(const NotificationContent& content) {
    // Both calls below block, so this runs on the worker queue. The bus reference is released on
    // either outcome of the call.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        base::Error failure{"UNErrorDomain", 1, error ? error->message : "no session bus", {}};
        if (error) g_error_free(error);
        return failure;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new uses up both builders, so they are not cleared here. The id 0 replaces no
    // earlier notification, -1 leaves the expiry to the desktop, and the answer may take 5000 ms.
    GVariant* answer =
        g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "Notify",
                                    g_variant_new("(susssasa{sv}i)", "Murvel", 0u, "", content.title.c_str(),
                                                  content.body.c_str(), &actions, &hints, -1),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!answer) {
        base::Error failure{"UNErrorDomain", 1, error ? error->message : "notification refused", {}};
        if (error) g_error_free(error);
        return failure;
    }
    g_variant_unref(answer);
    return std::nullopt;
}
#endif

// An unset and an empty variable both count as no bus.
bool sessionBusPresent() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

}  // namespace

UserNotificationCenter& UserNotificationCenter::current() {
    static UserNotificationCenter center;
    return center;
}

void UserNotificationCenter::requestAuthorization(
    unsigned options, std::function<void(bool granted, const std::optional<base::Error>&)> completion) {
    requestedAuthorization_ = options;
    // Set before the completion runs, so a completion that asks for the settings sees the new
    // status.
    status_ = grantAnswer_ ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    if (completion) completion(grantAnswer_, std::nullopt);
}

void UserNotificationCenter::getNotificationSettings(
    std::function<void(AuthorizationStatus status)> completion) {
    if (completion) completion(status_);
}

void UserNotificationCenter::addNotificationRequest(const NotificationRequest& request,
                                                    AddCompletion completion) {
    if (refusal_) {
        // Emptied before the completion runs, so one error refuses one request and the completion
        // may already script the next. A refused request is not recorded.
        auto error = std::exchange(refusal_, std::nullopt);
        if (completion) completion(error);
        return;
    }
    // Recorded before the desktop is tried, so the request stays in delivered() even when that
    // fails.
    delivered_.push_back(request);
#ifdef MURVEL_GIO
    if (desktopDelivery_ && sessionBusPresent()) {
        // One serial queue for all requests shows them in the order they were added.
        static auto queue = base::DispatchQueue::serial("device.notifications");
        queue->async([content = request.content, completion = std::move(completion)]() mutable {
            auto error = notifyDesktop(content);
            base::DispatchQueue::main()->async([error, completion = std::move(completion)] {
                if (completion) completion(error);
            });
        });
        return;
    }
#else
    (void)sessionBusPresent;
#endif
    if (completion) completion(std::nullopt);
}

std::optional<unsigned> UserNotificationCenter::presentInForeground(const NotificationRequest& notification) {
    auto d = delegate();
    if (!d) return std::nullopt;
    // Shared with the completion, so a delegate that answers after this returns still writes to
    // live memory; such a late answer is not seen here.
    auto chosen = std::make_shared<std::optional<unsigned>>();
    d->willPresentNotification(notification, [chosen](unsigned options) { *chosen = options; });
    return *chosen;
}

bool UserNotificationCenter::open(const NotificationRequest& notification) {
    auto d = delegate();
    if (!d) return false;
    // As above, only a completion that runs during the call counts.
    auto completed = std::make_shared<bool>(false);
    d->didReceiveNotificationResponse(notification, [completed] { *completed = true; });
    return *completed;
}

// A request already on the worker queue is not withdrawn.
void UserNotificationCenter::reset() {
    delegate_.reset();
    delivered_.clear();
    requestedAuthorization_.reset();
    grantAnswer_ = true;
    status_ = AuthorizationStatus::NotDetermined;
    refusal_.reset();
    desktopDelivery_ = false;
}

}  // namespace device
