// The client side of the backend's messages: it fetches the account's list ("messages") at every activation
// and after each message it handled, shows the oldest unread message as an in-app banner at the top of the
// banner host (the outer reveal container's view), marks messages read ("messages" ["markread", id]), turns a
// remote notification into a local notification whose texts it composes itself, answers the user-notification
// center as its delegate, asks for notification permission for the onboarding screens and reports
// notification events to analytics.
//
// One object serves the process (getSingletonInstance). Its state is used on the main thread; backend answers
// and the notification center's answers hop to the main queue first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "device/UserNotificationCenter.h"
#include "views/View.h"

namespace murvel {

class FloatingNotificationView;
class JSONVelloRetriever;
class StringVelloRetriever;

class NotificationManager : public device::UserNotificationCenterDelegate,
                            public std::enable_shared_from_this<NotificationManager> {
    struct Private {};

public:
    // A pending fetch that never hears back completes with an empty list after this many seconds.
    static constexpr double FetchTimeout = 60;

    // In-app texts: title, body and icon number (FloatingNotificationView's).
    struct InsideTexts {
        std::string title;
        std::string body;
        std::int32_t icon = 0;
    };
    // Out-of-app texts: title and body.
    struct OutsideTexts {
        std::string title;
        std::string body;
    };

    static NotificationManager& getSingletonInstance();
    static void setupForApplicationStart() {}
    // A manager of its own, subscribed to the application's state changes (tests).
    static std::shared_ptr<NotificationManager> make();
    explicit NotificationManager(Private) {}

    void registerForNotificationDestination(const std::shared_ptr<views::View>& view) {
        destinationView_ = view;
    }

    // Fetches the list and handles the oldest unread message.
    void checkForNotificationsAndPresentFirst();
    // The message list; empty without an account, after a failure and when a newer fetch replaced this one.
    void getNotificationsWithCompletion(std::function<void(const base::Array& messages)> completion);
    // Marks one message read; the completion says whether the backend took it.
    void markNotificationRead(const std::string& messageId, std::function<void(bool marked)> completion);
    void handleRemoteNotification(const base::Dictionary& payload);
    void authorizeForNotifications(std::function<void(bool granted)> completion);
    void authorizeForNotificationsAsked(std::function<void(bool asked)> completion);

    // device::UserNotificationCenterDelegate
    void willPresentNotification(const device::NotificationRequest& notification,
                                 std::function<void(unsigned options)> completion) override;
    void didReceiveNotificationResponse(const device::NotificationRequest& notification,
                                        std::function<void()> completion) override;
    void openSettingsForNotification(const device::NotificationRequest*) override {}

    void showPrivateBannerWithData(const base::Dictionary& message, long count);
    void showPrivateBannerWithTitle(const std::string& title, const std::string& body, std::int32_t icon,
                                    const base::Value& messageId, long count);
    // Where a banner comes to rest in its host: at its top edge, over the status area and the bars (of the
    // side menu too, when it is open) rather than over the content below them, until it is tapped away.
    static double bannerRestingY();
    void doSystemLocalNotificationWithData(const base::Dictionary& payload, long badge);
    // A badge of -1 leaves the icon's badge as it is.
    void doSystemLocalNotificationWithTitle(const std::string& title, const std::string& body, long badge,
                                            const base::Dictionary& userInfo);

    static bool isLoggedIn();
    static bool isCurrentAccount(const base::Value& name);
    static std::optional<InsideTexts> translateMessageTypeToInsideAppTitleAndBody(
        const std::string& kind, const base::Value& parameters);
    static std::optional<OutsideTexts> translateMessageTypeToOutsideAppTitleAndBody(
        const std::string& kind, const base::Value& parameters);
    static std::string buildContentDescriptionFromParameters(const base::Value& parameters);

    void logMessageToMixpanel(const std::string& kind, const std::optional<std::string>& provider,
                              const std::optional<std::string>& dynamicName, bool clicked);

    bool privateNotificationOnScreen() const { return privateNotificationOnScreen_; }
    bool appIsInBackground() const { return appIsInBackground_; }
    const std::shared_ptr<FloatingNotificationView>& privateNotificationView() const {
        return privateNotificationView_;
    }

private:
    void start();
    void handleMessages(const base::Array& messages);
    void markReadAndCheckAgain(const base::Value& messageId);
    void logMessage(const std::string& kind, const base::Value& parameters, bool clicked);
    void finishFetch(std::uint64_t generation, const base::Array& messages);

    bool privateNotificationOnScreen_ = false;
    bool nextBannerOpensApps_ = false;  // set while a "not syncing" banner of this device is being shown
    bool appIsInBackground_ = false;
    RequestSlot<JSONVelloRetriever> jsonRetriever_;
    std::uint64_t fetchGeneration_ = 0;  // of the pending fetch
    std::function<void(const base::Array&)> completion_;
    RequestSlots<StringVelloRetriever> markRequests_;
    std::weak_ptr<views::View> destinationView_;
    std::shared_ptr<FloatingNotificationView> privateNotificationView_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
