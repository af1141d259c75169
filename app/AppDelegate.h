// The application's delegate: the first code of the application to run. It wires the process-wide services
// in their order at launch, owns the window (a FingerWindow) and, once it exists, the provider manager, and
// answers the application's events: on activation it corrects both reveal containers' rear widths, it hands
// every opened URL to the login controller, registers the push token with the backend, hands remote
// notifications on, and presents the view controllers that services post with "PresentErrorViewController".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "device/RemoteNotifications.h"
#include "views/ApplicationDelegate.h"

namespace murvel {

class ProviderManager;

class VelloPoster;

class AppDelegate : public views::ApplicationDelegate,
                    public device::RemoteNotificationsDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate();
    ~AppDelegate() override;

    // Made on first access: a FingerWindow with the main screen's bounds.
    std::shared_ptr<views::Window> window() override;

    // The provider manager, created at launch (step 6) and owned here for the life of the process.
    std::shared_ptr<ProviderManager> providerManager;

    // The push token as upper-case hex, once the system delivered one.
    std::optional<std::string> pushNotificationTokenString;

    bool didFinishLaunchingWithOptions(const base::Dictionary& options) override;
    void applicationDidBecomeActive() override;
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                 const base::Value& annotation) override;
    unsigned supportedInterfaceOrientationsForWindow(views::Window* window) override;

    // The presenting controller: the root of the first window whose root view is in a window, else the last
    // controller presented from the key window's root.
    std::shared_ptr<views::ViewController> rootViewController() const;

    // Push registration.
    void registerForUserNotifications();
    void didRegisterUserNotificationSettings(unsigned types) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const base::Data& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const base::Error& error) override;
    void sendPushNotificationToken();
    static std::string tokenText(const base::Data& token);

    // Remote notifications go to the message manager (`remoteNotificationHandler`, installed by it).
    void didReceiveRemoteNotification(const base::Dictionary& payload) override;
    void didReceiveRemoteNotification(const base::Dictionary& payload,
                                      std::function<void(device::BackgroundFetchResult)> completion) override;
    std::function<void(const base::Dictionary& payload)> remoteNotificationHandler;

    // The connectivity banner and the cancelled-request banner while they exist (shown or faded), else null.
    std::shared_ptr<views::ViewController> connectivityViewController;
    std::shared_ptr<views::ViewController> backendViewController;
    void showConnectivityStatus();
    void showBackendCancelStatus();

    // The launch steps by name, in order, as they run (tests follow the order).
    std::function<void(const char* step)> launchStepObserver;

private:
    void step(const char* name);
    void presentErrorViewController(const base::Notification& notification);
    void animateConnectivityViewIn();
    void animateBackendCancelViewIn();
    void animateConnectivityViewOut();
    void animateBackendViewOut();
    // Brings the banner of `scene` with `resource` in; returns its controller (null without a container).
    std::shared_ptr<views::ViewController> animateBannerIn(
        const char* scene, const char* resource, const std::shared_ptr<views::ViewController>& other,
        double fadeAfter, std::function<bool()> stillDue);
    static void animateBannerOut(const std::shared_ptr<views::ViewController>& banner);

    std::shared_ptr<views::Window> window_;
    std::vector<base::ObserverToken> observers_;
    std::vector<base::Subscription> connectivityObservations_;
    base::ObserverToken updatedSessionObserver_;
    base::ObserverToken updatedCredentialsObserver_;
    RequestSlots<VelloPoster> posters_;
};

}  // namespace murvel
