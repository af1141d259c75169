/*
 * Launch runs as a fixed series of numbered steps that set up the shared services, and later
 * events come back through callbacks that hold the delegate weakly. Connectivity changes lead to
 * the banner methods, posted error reports to an alert on the main queue. Push registration is a
 * chain: permission is requested, the system's answer leads to a token request, and the token is
 * kept as text until a user uuid and credentials are there to send with it. The observer tokens
 * and posters are kept in members, because dropping an observer token ends its observation.
 */
#include "AppDelegate.h"

#include <cstdio>

#include "LoginController.h"
#include "Providers/ProviderManager.h"
#include "Vello/AnswerDelivery.h"
#include "Vello/ErrorReporter.h"
#include "Vello/VelloLogger.h"
#include "Vello/VelloPoster.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "device/AlertPresenter.h"
#include "device/AnalyticsClient.h"
#include "device/MailComposer.h"
#include "device/UserNotificationCenter.h"
#include "net/URL.h"
#include "services/ConnectivityManager.h"
#include "services/ServiceSignInController.h"
#include "shell/FingerWindow.h"
#include "shell/KpRevealViewController.h"
#include "shell/MainStoryboard.h"
#include "shell/NotificationManager.h"
#include "views/Application.h"
#include "views/Control.h"
#include "views/NavigationItem.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace murvel {

// Registration happens in the constructor, so it is done before launch begins or the first call of
// window() builds anything.
AppDelegate::AppDelegate() {
    MainStoryboard::registerScenes();
}

AppDelegate::~AppDelegate() = default;

// Later calls return the same window, so the screen's bounds are read a single time, at the first
// call.
std::shared_ptr<views::Window> AppDelegate::window() {
    if (!window_) window_ = std::make_shared<FingerWindow>(views::Screen::main().bounds());
    return window_;
}

// Called after a step's work: an observer that sees "login" knows that the calls of that step have
// returned. Without an observer the name is dropped.
void AppDelegate::step(const char* name) {
    if (launchStepObserver) launchStepObserver(name);
}

bool AppDelegate::didFinishLaunchingWithOptions(const base::Dictionary&) {
    // The callbacks below are handed to services that can outlive this object. They take this weak
    // pointer and lock it on each call, so a late change finds either a live delegate or nothing
    // to do.
    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();

    // 1. The message manager, which follows the application's state, answers the notification center and
    //    receives the remote notifications.
    NotificationManager::setupForApplicationStart();
    auto& messages = NotificationManager::getSingletonInstance();
    device::UserNotificationCenter::current().setDelegate(messages.weak_from_this());
    // A handler that was set before launch is kept; the default is installed just when there is
    // none.
    if (!remoteNotificationHandler) {
        remoteNotificationHandler = [](const base::Dictionary& payload) {
            NotificationManager::getSingletonInstance().handleRemoteNotification(payload);
        };
    }
    // Must come before step 8: the answer to the permission request arrives at
    // didRegisterUserNotificationSettings of this delegate.
    device::RemoteNotifications::shared().setDelegate(base::weakSelf(this));
    step("notifications");

    // Map areas are named by the places of their records, which the backend tells.
    installAreaNamingByContent();

    // 2. Bar-button titles of every bar: HelveticaNeue 14 in white.
    views::BarButtonItem::appearance().set({gfx::Font("HelveticaNeue", 14), gfx::Color::white()},
                                           views::ControlState::Normal);
    step("appearance");

    // 3. The connectivity flags drive the connectivity and backend banners.
    auto& connectivity = ConnectivityManager::manager();
    // The callback carries no value. showConnectivityStatus reads the flag again, so it acts on
    // the state at the time of the call and not on the one that triggered it.
    connectivityObservations_.push_back(connectivity.observe("canReachVello", [weak] {
        if (auto self = weak.lock()) self->showConnectivityStatus();
    }));
    connectivityObservations_.push_back(connectivity.observe("backendDidCancelRequest", [weak] {
        if (auto self = weak.lock()) self->showBackendCancelStatus();
    }));
    step("connectivity");

    // 4. Analytics, with the project token of the build.
    auto& analytics = device::AnalyticsClient::shared();
    analytics.start(base::Settings::shared().string("analyticsToken"));
    for (const char* property : {"Murvel uuid", "Account uuid", "Device uuid"})
        analytics.unregisterSuperProperty(property);
    step("analytics");

    // 5. The login controller: follows activation and "InvalidSession", fetches the sign-in clients' ids.
    auto& login = LoginController::controller();
    login.launch();
    ServiceSignInController::shared().reload();
    step("login");

    // 6. The provider manager on the device stores the settings name; the connectivity manager asks it
    // whether an active provider needs the network.
    providerManager = ProviderManager::make(ProviderManager::storesFromSettings());
    providerManager->answerConnectivityQuestions();
    providerManager->answerPermissionQuestions();
    step("providers");

    // 7. View controllers posted for showing.
    observers_.push_back(center.addObserver(ErrorReporter::PresentErrorViewController, nullptr,
                                            [weak](const base::Notification& n) {
                                                // The notification is passed on in the thread that
                                                // posted it; presentErrorViewController makes the
                                                // change to the main queue itself.
                                                if (auto self = weak.lock())
                                                    self->presentErrorViewController(n);
                                            }));
    step("presentation");

    // 8. Notification permission (once onboarding is done).
    registerForUserNotifications();
    // Reported in either case, also when onboarding is unfinished and the call above has requested
    // nothing.
    step("permission");
    return true;
}

// Expects one reveal container as the root of the first window and possibly a second one as its
// front controller. With no window, or another kind of root, nothing is changed.
void AppDelegate::applicationDidBecomeActive() {
    auto windows = views::Application::shared().windows();
    if (windows.empty()) return;
    auto outer = std::dynamic_pointer_cast<KpRevealViewController>(windows.front()->rootViewController());
    if (!outer) return;
    auto inner = std::dynamic_pointer_cast<KpRevealViewController>(outer->frontViewController());
    // A negative width counts back from the container's width: the rear view opens to the width less the
    // overdraw.
    for (KpRevealViewController* c : {outer.get(), inner.get()}) {
        // With an overdraw of 60 the width becomes -60, which in a container 375 wide opens the
        // rear view to 315. The inner pointer is null when the front controller is of another
        // kind, hence the test.
        if (c) c->rearViewRevealWidth = -c->rearViewRevealOverdraw;
    }
}

// A text that does not parse as a URL is refused with false; otherwise the result is the login
// controller's own answer.
bool AppDelegate::openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          const base::Value& annotation) {
    auto parsed = net::URL::parse(url);
    if (!parsed) return false;
    return LoginController::controller().handleURL(*parsed, sourceApplication, annotation);
}

// The window is not looked at, so every window, and null too, gets the same mask.
unsigned AppDelegate::supportedInterfaceOrientationsForWindow(views::Window*) {
    return views::InterfaceOrientationMask::Portrait | views::InterfaceOrientationMask::Landscape;
}

std::shared_ptr<views::ViewController> AppDelegate::rootViewController() const {
    auto& app = views::Application::shared();
    for (const auto& window : app.windows()) {
        const auto& root = window->rootViewController();
        // isViewLoaded() is asked first, so view() is not called on a root whose view has not been
        // loaded. The root itself is returned here even if it has presented something; only the
        // fallback below follows presentations.
        if (root && root->isViewLoaded() && root->view()->window()) return root;
    }
    auto key = app.keyWindow();
    auto controller = key ? key->rootViewController() : nullptr;
    // If the root presents A and A presents B, the result is B. Without a key window, or with one
    // that has no root, the result is null, and callers have to test for it.
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

void AppDelegate::presentErrorViewController(const base::Notification& notification) {
    // Posted from the threads that deliver backend answers: shown from the main queue. The object is the
    // report's mail composer, which presents itself over the screen.
    auto composer = notification.senderAs<device::MailComposer>();
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, composer] {
        auto self = weak.lock();
        // Without a controller on screen the report is dropped here, before present() is called
        // and anything is written.
        if (!self || !composer || !self->rootViewController()) return;
        auto path = composer->present();
        // An empty path means that saving failed. The person is told so, and the success message,
        // which needs the path, is skipped.
        if (!path) {
            device::AlertPresenter::shared().present(
                device::Alert{"Error report",
                              "The report could not be saved.",
                              {{"OK", device::AlertAction::Cancel, nullptr}}});
            return;
        }
        std::fprintf(stderr, "Error report written to %s\n", path->c_str());
        // There is no mail program to show the message in: say where it went, so that it can be sent.
        device::AlertPresenter::shared().present(device::Alert{
            "Error report saved",
            "The report was saved as a mail message in\n" + *path + "\nSend it from your mail program.",
            {{"OK", device::AlertAction::Cancel, nullptr}}});
    });
}

// Push registration.

void AppDelegate::registerForUserNotifications() {
    // Before onboarding is done this returns without a request, so no permission question appears
    // and no token follows until the method is called again.
    if (!LoginController::controller().hasOnboarded()) return;
    device::RemoteNotifications::shared().registerUserNotificationSettings(
        device::UserNotificationType::Badge | device::UserNotificationType::Alert);
}

// The second link of the push chain. One granted kind is enough: with Badge alone a token is still
// requested, with None the chain ends here.
void AppDelegate::didRegisterUserNotificationSettings(unsigned types) {
    if (types != device::UserNotificationType::None)
        device::RemoteNotifications::shared().registerForRemoteNotifications();
}

// Two digits per byte, high half first, so leading zeros are kept: the bytes 0x0F 0xA0 give
// "0FA0". An empty token gives an empty string.
std::string AppDelegate::tokenText(const base::Data& token) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(token.size() * 2);
    for (size_t i = 0; i < token.size(); ++i) {
        auto byte = token.bytes()[i];
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const base::Data& token) {
    // Stored before the observers are added and the session is checked, since
    // sendPushNotificationToken reads it from this member.
    pushNotificationTokenString = tokenText(token);
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    auto send = [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->sendPushNotificationToken();
    };
    // Assigning replaces the tokens of an earlier delivery, so a second device token does not lead
    // to double sending. It also makes "UpdatedSession" send again. Both observers must be in
    // place before "InvalidSession" is posted below, or a quick sign-in would go unnoticed.
    updatedSessionObserver_ = center.addObserver("UpdatedSession", nullptr, send);
    updatedCredentialsObserver_ = center.addObserver("UpdatedCredentials", nullptr, send);
    if (LoginController::controller().sessionId()) {
        sendPushNotificationToken();
    } else {
        // The sign-in this provokes posts one of the two notifications observed above.
        center.post("InvalidSession", this);
    }
}

// Only logged: no new attempt is made, and a token from an earlier registration stays in its
// member.
void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const base::Error& error) {
    std::fprintf(stderr, "%s: %s\n", __func__, error.description.c_str());
}

// Sends only when the user uuid, the "userid" credential and the push token are all present. If
// one is missing nothing is posted, and a later "UpdatedCredentials" tries again.
void AppDelegate::sendPushNotificationToken() {
    auto& login = LoginController::controller();
    auto uuid = login.userUuid();
    auto credentials = login.credentials();
    const base::String* deviceUser = credentials ? credentials->getString("userid") : nullptr;
    if (uuid && deviceUser && pushNotificationTokenString) {
        base::Dictionary body{{"uuid", *uuid},
                              {"credential_type", 7},
                              {"deviceToken", *pushNotificationTokenString},
                              {"deviceUUID", *deviceUser}};
        auto poster = VelloPoster::make({"credentials"},
                                        base::Data(base::Json::write(base::Value(body)).value_or("{}")));
        // Masked before the closure is made, so the closure carries and logs the masked form and
        // not the token itself.
        std::string masked = VelloLogger::maskedId(*pushNotificationTokenString);
        // Added before post(), so that the poster is already in its slot when the answer drops it,
        // however early that comes.
        posters_.add(poster,
                     deliverOnMain(poster, base::weakSelf(this), &AppDelegate::posters_,
                                   [masked](AppDelegate& self, const std::shared_ptr<VelloPoster>& p) {
                                       std::fprintf(stderr, "Push notification token: %s\n", masked.c_str());
                                       self.posters_.drop(p);
                                   }));
        poster->post();
    }
    // After the first attempt "UpdatedSession" no longer sends; every "UpdatedCredentials" still does.
    updatedSessionObserver_ = {};
}

void AppDelegate::didReceiveRemoteNotification(const base::Dictionary& payload) {
    if (remoteNotificationHandler) remoteNotificationHandler(payload);
}

void AppDelegate::didReceiveRemoteNotification(
    const base::Dictionary& payload, std::function<void(device::BackgroundFetchResult)> completion) {
    // The completion is called as soon as the handler has returned; it does not wait for work that
    // the handler may have started.
    didReceiveRemoteNotification(payload);
    if (completion) completion(device::BackgroundFetchResult::NoData);
}

}  // namespace murvel
