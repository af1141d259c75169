/*
 * Fetches the account's backend messages, shows one at a time as a banner inside the application,
 * and turns pushes into system notifications. Becoming active starts a check: the list is fetched,
 * handleMessages() chooses a message, and a tap on its banner marks it read and checks again. A
 * push is logged, translated and handed to the system's notification centre instead. Banners need
 * a registered destination view, and privateNotificationOnScreen_ admits one at a time;
 * appIsInBackground_ decides how some pushes are handled and counted.
 */
#include "shell/NotificationManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Providers/ProvidersManager.h"
#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloLogger.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "device/RemoteNotifications.h"
#include "model/BackendCommands.h"
#include "services/AccountController.h"
#include "services/MurvelMixpanel.h"
#include "shell/ConstraintHelper.h"
#include "shell/FloatingNotificationView.h"
#include "shell/MenuViewController.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/LayoutConstraint.h"

namespace murvel {

namespace {

// Holds the single instance in a shared_ptr, since the callbacks set up by start() refer to it
// weakly.
std::shared_ptr<NotificationManager>& shared() {
    static std::shared_ptr<NotificationManager> manager;
    return manager;
}

bool isNumeric(const base::Value& value) {
    return value.isInt() || value.isDouble();
}

std::string textOf(const base::Value& value) {
    const auto* text = value.getString();
    return text ? text->str() : std::string();
}

std::string kindOf(const base::Dictionary& message) {
    // Lower-casing lets "NewDevice" match the kinds compared below; a missing type becomes empty
    // text and matches none of them.
    return base::toLower(textOf(message.get("message_type")));
}

// "This device": the message names the device identity of this installation.
bool isThisDevice(const base::Value& parameters) {
    const auto* dictionary = parameters.getDictionary();
    if (!dictionary) return false;
    const auto* token = dictionary->getString("originator_token");
    // A missing token counts as another device, as do parameters that are not a dictionary.
    return token && token->view() == AccountController::deviceToken();
}

// Each word's first letter upper case, the rest lower case.
std::string capitalizedWords(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t wordEnd = i;
        while (wordEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[wordEnd]))) ++wordEnd;
        if (wordEnd > i) {
            // Steps over UTF-8 continuation bytes, so that a first letter of several bytes reaches
            // toUpper() whole: for "élan" first ends at i + 2.
            std::size_t first = i + 1;
            while (first < wordEnd && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
            out += base::toUpper(std::string_view(text).substr(i, first - i));
            out += base::toLower(std::string_view(text).substr(first, wordEnd - first));
        }
        // White space is copied as it stands, so two spaces between words remain two.
        i = wordEnd;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) out += text[i++];
    }
    return out;
}

int countParameter(const base::Value& parameters) {
    const auto* dictionary = parameters.getDictionary();
    if (!dictionary) return 0;
    auto count = dictionary->get("count");
    // A count that is missing or not a number reads as 0, and the text then says "0 items
    // collected."
    return isNumeric(count) ? static_cast<int>(count.intValue()) : 0;
}

std::string parameterText(const base::Value& parameters, const char* key) {
    const auto* dictionary = parameters.getDictionary();
    if (!dictionary) return {};
    const auto* text = dictionary->getString(key);
    return text ? text->str() : std::string();
}

const char* const OtherDeviceApps =
    "This is on one of your other devices. Go to Apps in the left menu on that device to solve it.";
// Also serves as a signal: showPrivateBannerWithData() compares the body with this constant to
// decide whether a tap opens a screen, so adding words to a body built from it would end that.
const char* const GoToApps = "Go to Apps in the left menu to solve it.";

std::string newDeviceBody() {
    return "Heads up! Someone just logged in to your Murvel account from a new device. If it was you, "
           "don\u2019t worry, if it was not you, contact " +
           base::Settings::shared().string("supportAddress") + ".";
}

void parametersMissing(const std::string& kind) {
    base::Log::error("Error: Parameters missing in %s notification.", kind.c_str());
}

// The provider that analytics names: "displayName" for a failed provider, "provider_type" for the others.
std::optional<std::string> analyticsProvider(const std::string& kind, const base::Value& parameters) {
    const auto* dictionary = parameters.getDictionary();
    if (!dictionary) return std::nullopt;
    const auto* text = dictionary->getString(kind == "providerfailed" ? "displayName" : "provider_type");
    return text ? std::optional<std::string>(text->str()) : std::nullopt;
}

std::optional<std::string> dynamicName(const base::Value& parameters) {
    const auto* dictionary = parameters.getDictionary();
    if (!dictionary) return std::nullopt;
    // This name is used for the "mixpaneldynamic" kind alone; the other kinds are tracked under
    // fixed names.
    const auto* text = dictionary->getString("name");
    return text ? std::optional<std::string>(text->str()) : std::nullopt;
}

// The payload as the request log shows it: a device identity in it is masked.
std::string loggablePayload(const base::Dictionary& payload) {
    auto parameters = payload.getDictionary("parameters");
    const auto* token = parameters ? parameters->getString("originator_token") : nullptr;
    if (!token) return base::Value(payload).description();
    // The masking works on copies, because the caller goes on to compare the real token with this
    // device's and passes the payload along.
    auto maskedParameters = parameters->copy();
    maskedParameters.set("originator_token", VelloLogger::maskedId(*token));
    auto masked = payload.copy();
    masked.set("parameters", maskedParameters);
    return base::Value(masked).description();
}

}  // namespace

// --- Life ---

NotificationManager& NotificationManager::getSingletonInstance() {
    auto& manager = shared();
    if (!manager) manager = make();
    return *manager;
}

std::shared_ptr<NotificationManager> NotificationManager::make() {
    auto manager = std::make_shared<NotificationManager>(Private{});
    // Kept apart from the constructor, because weakSelf() needs an object that a shared_ptr
    // already owns.
    manager->start();
    return manager;
}

void NotificationManager::start() {
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // Shared by two events, so the flag is also set while the application is merely inactive, not
    // just once it has entered the background.
    auto toBackground = [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->appIsInBackground_ = true;
    };
    observers_.push_back(
        center.addObserver(views::AppNotification::DidEnterBackground, nullptr, toBackground));
    observers_.push_back(center.addObserver(views::AppNotification::WillResignActive, nullptr, toBackground));
    observers_.push_back(center.addObserver(views::AppNotification::DidBecomeActive, nullptr,
                                            [weak](const base::Notification&) {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                // Cleared before the check, so whatever the check
                                                // leads to already sees the application as active.
                                                self->appIsInBackground_ = false;
                                                self->checkForNotificationsAndPresentFirst();
                                            }));
}

bool NotificationManager::isLoggedIn() {
    return Session::current().username().has_value();
}

bool NotificationManager::isCurrentAccount(const base::Value& name) {
    const auto* text = name.getString();
    auto username = Session::current().username();
    // False without a login and for a missing name, so a push that carries no username is treated
    // like one for another account.
    return text && username && text->view() == *username;
}

// --- The message list ---

void NotificationManager::getNotificationsWithCompletion(
    std::function<void(const base::Array& messages)> completion) {
    // Without a login nothing is requested, and the completion runs before this method returns.
    if (!isLoggedIn()) {
        if (completion) completion(base::Array());
        return;
    }
    // A newer fetch replaces the pending one, whose caller hears of an empty list.
    if (auto previous = std::exchange(completion_, std::move(completion))) {
        // The old request's observation goes before its caller is told, so a late answer cannot
        // reach the new fetch.
        jsonRetriever_.reset();
        previous(base::Array());
    }
    auto request = BackendCommands::messages();
    jsonRetriever_.request = request;
    auto weak = base::weakSelf(this);
    // Both the answer and the timeout carry this number, which ties them to the fetch that they
    // belong to.
    const std::uint64_t identity = ++fetchGeneration_;
    // finishFetch() takes the answer of the current fetch only.
    jsonRetriever_.observation =
        deliverOnMain(request, weak, anyAnswer, parseOff([](const JSONVelloRetriever& r) {
                          // A failed request and an answer that is not an array both leave this
                          // empty, so the caller sees the same as for no messages.
                          base::Array messages;
                          if (auto response = r.response(); response && response->isArray())
                              messages = response->array();
                          return messages;
                      }),
                      [identity](NotificationManager& self, const base::Array& messages) {
                          self.finishFetch(identity, messages);
                      });
    // The timer is not cancelled by an answer; it then finds no completion waiting and does
    // nothing. If it fires first, the caller gets an empty list and the late answer is ignored.
    base::DispatchQueue::main()->asyncAfter(FetchTimeout, [weak, identity] {
        if (auto self = weak.lock()) self->finishFetch(identity, base::Array());
    });
    // Started last, once the completion, the observation and the timer are in place, so that even
    // a quick answer finds its receiver.
    request->fetch();
}

void NotificationManager::finishFetch(std::uint64_t generation, const base::Array& messages) {
    // If fetch 4 is replaced by fetch 5, the timer of 4 arrives with 4 while fetchGeneration_ is
    // 5, and the pending completion of 5 is left alone.
    if (generation != fetchGeneration_ || !completion_) return;  // replaced or done already
    jsonRetriever_.reset();
    // Taken out before the call, so a completion that starts another fetch is not mistaken for one
    // still pending.
    auto completion = std::exchange(completion_, nullptr);
    completion(messages);
}

void NotificationManager::markNotificationRead(const std::string& messageId,
                                               std::function<void(bool marked)> completion) {
    auto request = BackendCommands::markMessageRead(messageId);
    // No request could be made for this id, so the caller is answered at once and nothing is
    // fetched.
    if (!request) {
        if (completion) completion(false);
        return;
    }
    // The failure (reported by the request layer) is answered NO; only a mark-read still pending is answered.
    markRequests_.add(
        request,
        deliverOnMain(request, base::weakSelf(this), &NotificationManager::markRequests_,
                      [completion = std::move(completion)](NotificationManager& self,
                                                           const std::shared_ptr<StringVelloRetriever>& r) {
                          self.markRequests_.drop(r);
                          // Having a response at all counts as marked; its text is not examined.
                          if (completion) completion(r->response().has_value());
                      }));
    request->fetch();
}

void NotificationManager::markReadAndCheckAgain(const base::Value& messageId) {
    // Ends the chain for ids that are not numbers, such as the null value given to banners for
    // another account: nothing is marked and no new check starts.
    if (!isNumeric(messageId)) return;
    auto weak = base::weakSelf(this);
    markNotificationRead(messageId.stringValue(), [weak](bool marked) {
        // A refused mark-read does not check again at once: the same message would come back in a loop.
        if (auto self = weak.lock(); self && marked) self->checkForNotificationsAndPresentFirst();
    });
}

void NotificationManager::checkForNotificationsAndPresentFirst() {
    auto weak = base::weakSelf(this);
    getNotificationsWithCompletion([weak](const base::Array& messages) {
        if (auto self = weak.lock()) self->handleMessages(messages);
    });
}

// Chooses the unread message with the smallest created_timestamp and acts on its kind. With stamps
// 30, 10 and 10 the second is chosen, because an equal stamp does not replace the earlier find.
void NotificationManager::handleMessages(const base::Array& messages) {
    long unread = 0;
    std::optional<base::Dictionary> chosen;
    std::int64_t oldest = 0;
    for (const auto& item : messages) {
        const auto* message = item.getDictionary();
        // The presence of read_timestamp is what marks a message as read; its value is not looked
        // at.
        if (!message || message->find("read_timestamp")) continue;
        ++unread;
        auto created = message->get("created_timestamp");
        // A message without a creation time still counts as unread but cannot be chosen, having no
        // place in the order.
        if (created.isNull()) continue;
        std::int64_t value = created.intValue();
        if (!chosen || value < oldest) {
            chosen = *message;
            oldest = value;
        }
    }
    // Comes before the test for a chosen message, so the badge is cleared even when there is
    // nothing to show.
    views::Application::shared().setApplicationIconBadgeNumber(0);
    if (!chosen) return;

    const auto& message = *chosen;
    std::string kind = kindOf(message);
    auto messageId = message.get("message_id");
    if (kind == "newdata") {
        // Shows nothing inside the application; marking it read lets the next check move on to the
        // following message.
        markReadAndCheckAgain(messageId);
    } else if (kind == "newdatatoday") {
        showPrivateBannerWithData(message, unread);
        // Marked read here without waiting for a tap, unlike the kinds below whose banners stay
        // unread until tapped.
        markReadAndCheckAgain(messageId);
    } else if (kind == "providerfailed") {
        ProvidersManager::getSingletonInstance().fetchProviders();
        showPrivateBannerWithData(message, unread);
    } else if (kind == "newdevice" && isThisDevice(message.get("parameters"))) {
        // A login from this very installation needs no warning, so the message is passed over
        // silently; one from another device falls through to the banner.
        markReadAndCheckAgain(messageId);
    } else {
        showPrivateBannerWithData(message, unread);
    }
}

// --- Banners ---

void NotificationManager::showPrivateBannerWithData(const base::Dictionary& message, long count) {
    auto texts = translateMessageTypeToInsideAppTitleAndBody(kindOf(message), message.get("parameters"));
    auto messageId = message.get("message_id");
    if (!texts) {
        // There is no text for this message. Left unread it could remain the oldest and be chosen
        // at each check, holding up those after it.
        if (isNumeric(messageId)) markNotificationRead(messageId.stringValue(), nullptr);
        return;
    }
    // A message for another account is not marked read from here.
    if (auto username = message.find("username"); username && !isCurrentAccount(*username))
        messageId = base::Value();
    // A banner that sends the person to Apps on this device takes them there when tapped.
    nextBannerOpensApps_ = texts->body == GoToApps;
    showPrivateBannerWithTitle(texts->title, texts->body, texts->icon, messageId, count);
    // The flag reaches the banner through a member, so it is cleared even if the call above
    // returned early; otherwise a later, unrelated banner could open the screen.
    nextBannerOpensApps_ = false;
}

void NotificationManager::showPrivateBannerWithTitle(const std::string& title, const std::string& body,
                                                     std::int32_t icon, const base::Value& messageId, long) {
    auto host = destinationView_.lock();
    // Nothing is queued here: without a destination view, or with a banner still up, the new one
    // is dropped. A message that is still unread can come up again at a later check.
    if (!host || privateNotificationOnScreen_) return;
    // Stays set until the slide-out after a tap has finished.
    privateNotificationOnScreen_ = true;

    auto banner = FloatingNotificationView::loadFromNib(host->bounds().width());
    banner->titleLabel->setText(title);
    banner->bodyLabel->setText(body);
    banner->setNotificationIcon(icon);
    host->addSubview(banner);
    ConstraintHelper::verticallyConstrainView(banner, host, nullptr, false, std::monostate{}, std::nullopt);
    // The top pin holds the banner where it rests, so that a later layout of the host leaves it there.
    for (const auto& constraint : host->constraints())
        if (constraint->item() == banner && constraint->attribute() == views::LayoutAttribute::Top)
            constraint->setConstant(bannerRestingY());
    // This layout gives the banner its height, which the starting position needs: a banner 70
    // points high starts at y -70, just above the host's visible area.
    host->layoutIfNeeded();
    double height = banner->bounds().height();
    banner->setFrame({host->bounds().x(), -height, host->bounds().width(), height});
    privateNotificationView_ = banner;

    auto weak = base::weakSelf(this);
    // Copied now, because the member is cleared as soon as this method returns, well before a tap.
    const bool opensApps = nextBannerOpensApps_;
    banner->onTap = [weak, messageId, opensApps](FloatingNotificationView& tapped) {
        auto self = weak.lock();
        // Only the banner currently held may react, so a tap on an earlier one cannot take down
        // its successor.
        if (!self || self->privateNotificationView_.get() != &tapped) return;
        // These locals replace the captures, which are destroyed together with the block when
        // onTap is cleared below. For the same reason opensApps is read before that point.
        auto view = self->privateNotificationView_;
        auto id = messageId;
        auto owner = weak;
        if (opensApps) MenuViewController::openScreenForDeepLink("connect");
        view->onTap = nullptr;  // one slide-out per banner; this block is gone from here on
        views::View::animate(
            0.3,
            [view] {
                auto frame = view->frame();
                view->setFrame({frame.x(), -frame.height(), frame.width(), frame.height()});
            },
            [owner, view, id](bool) {
                view->removeFromSuperview();
                auto self = owner.lock();
                if (!self) return;
                self->privateNotificationView_.reset();
                // Cleared before the next check starts, since a banner for the next message would
                // be refused while this is set.
                self->privateNotificationOnScreen_ = false;
                self->markReadAndCheckAgain(id);
            });
    };
    views::View::animate(0.3, [banner] {
        auto frame = banner->frame();
        banner->setFrame({frame.x(), bannerRestingY(), frame.width(), frame.height()});
    });
}

// Both the top pin and the slide-in take their position from here; if they differed, a later
// layout would shift a resting banner.
double NotificationManager::bannerRestingY() {
    return 0;
}

// --- Remote and local notifications ---

void NotificationManager::handleRemoteNotification(const base::Dictionary& payload) {
    VelloLogger::logMessage("Remote notification received", loggablePayload(payload));
    std::string kind = kindOf(payload);
    auto parameters = payload.get("parameters");
    auto username = payload.get("username");
    auto unread = payload.get("unread");

    // A dynamic message is counted here as "undefined"; its own name goes out through
    // logMessageToMixpanel().
    MurvelMixpanel::trackData(
        {{"Type", "Silent Message"}, {"Name", kind == "mixpaneldynamic" ? "undefined" : kind}});
    // Runs ahead of the returns below, so the badge follows the count even for a push that shows
    // nothing. Without a numeric count it is left alone here.
    if (isNumeric(unread))
        views::Application::shared().setApplicationIconBadgeNumber(static_cast<long>(unread.intValue()));

    bool hasParameters = parameters.isDictionary();
    // A login from this installation is not announced, and the message is not marked read here;
    // handleMessages() does that when it comes to it.
    if (kind == "newdevice" && hasParameters && isThisDevice(parameters)) return;
    // In the background this kind is marked read and not shown. In the foreground it goes on, and
    // for the current account it ends the same way, because the outside translation has no text
    // for it.
    if (kind == "newdatatoday" && hasParameters && appIsInBackground_) {
        if (auto id = payload.get("message_id"); !id.isNull())
            markNotificationRead(id.stringValue(), nullptr);
        return;
    }
    if (kind == "mixpaneldynamic") {
        base::NotificationCenter::defaultCenter().post("RequestTopicsUpdateNotification");
    }

    if (isCurrentAccount(username)) {
        // Logged before the translation, so a kind without a text still reaches the analytics
        // step.
        logMessage(kind, parameters, false);
        // A missing count becomes 0 here, and that value is set on the notification, unlike the -1
        // used further down for another account.
        long badge = isNumeric(unread) ? static_cast<long>(unread.intValue()) : 0;
        if (auto texts = translateMessageTypeToOutsideAppTitleAndBody(kind, parameters)) {
            doSystemLocalNotificationWithTitle(texts->title, texts->body, badge, payload);
        } else if (auto id = payload.get("message_id"); !id.isNull()) {
            // With no text to show, the message is marked read so that it does not wait for a
            // banner.
            markNotificationRead(id.stringValue(), nullptr);
        }
        return;
    }
    // For "user1" with 3 unread the body becomes "This notification is for user1. There are 3
    // messages waiting."; with 1 unread only the first sentence remains, and with neither a name
    // nor a count of 2 the body is empty.
    long waiting = isNumeric(unread) ? static_cast<long>(unread.intValue()) : 0;
    std::string more = waiting >= 2 ? "There are " + std::to_string(waiting) + " messages waiting." : "";
    // Without a name the sentence about whom it is for is left out, rather than naming nobody.
    std::string name = textOf(username);
    std::string body =
        name.empty() ? more : "This notification is for " + name + "." + (more.empty() ? "" : " " + more);
    doSystemLocalNotificationWithTitle("Notification available", body, -1, payload);
}

void NotificationManager::doSystemLocalNotificationWithData(const base::Dictionary& payload, long badge) {
    auto texts = translateMessageTypeToOutsideAppTitleAndBody(kindOf(payload), payload.get("parameters"));
    if (texts) doSystemLocalNotificationWithTitle(texts->title, texts->body, badge, payload);
}

void NotificationManager::doSystemLocalNotificationWithTitle(const std::string& title,
                                                             const std::string& body, long badge,
                                                             const base::Dictionary& userInfo) {
    device::NotificationRequest request;
    // A fresh identifier for each request keeps a later notification from taking the place of an
    // earlier one.
    request.identifier = base::Crypto::uuidV4();
    request.content.title = title;
    request.content.body = body;
    // The payload travels with the notification, so the presentation and response handlers can
    // read the username, kind and parameters back from it.
    request.content.userInfo = userInfo;
    // The value -1 means that the notification carries no badge, whereas 0 is a real value and is
    // set.
    if (badge != -1) request.content.badge = badge;
    device::UserNotificationCenter::current().addNotificationRequest(
        request, [](const std::optional<base::Error>& error) {
            if (!error) return;
            base::Log::error("Notification not added, error = %s", error->description.c_str());
            VelloLogger::logMessage("Notification not added", error->description);
        });
}

void NotificationManager::willPresentNotification(const device::NotificationRequest& notification,
                                                  std::function<void(unsigned options)> completion) {
    // Asking for the badge alone leaves out the system's own alert, because the application shows
    // its own banner below.
    completion(device::PresentationOption::Badge);
    if (isCurrentAccount(notification.content.userInfo.get("username"))) {
        // Shows the oldest unread message of the backend, which need not be the one that this
        // notification announced.
        checkForNotificationsAndPresentFirst();
    } else {
        // The null id means that a tap only closes this banner: another account's message is
        // neither marked read nor followed by a check.
        showPrivateBannerWithTitle(notification.content.title, notification.content.body,
                                   FloatingNotificationView::Image, base::Value(), 0);
    }
}

void NotificationManager::didReceiveNotificationResponse(const device::NotificationRequest& notification,
                                                         std::function<void()> completion) {
    const auto& info = notification.content.userInfo;
    // Passed as clicked, so it is counted whether or not the application was in the background.
    logMessage(kindOf(info), info.get("parameters"), true);
    completion();
}

void NotificationManager::authorizeForNotifications(std::function<void(bool granted)> completion) {
    using namespace device::AuthorizationOption;
    device::UserNotificationCenter::current().requestAuthorization(
        Badge | Sound | Alert,
        [completion = std::move(completion)](bool granted, const std::optional<base::Error>&) {
            // Moves the registration and the completion to the main queue, whichever thread the
            // answer arrives on.
            base::DispatchQueue::main()->async([completion, granted] {
                // Registration depends on the grant, but the completion also runs after a refusal,
                // with false.
                if (granted) device::RemoteNotifications::shared().registerForRemoteNotifications();
                if (completion) completion(granted);
            });
        });
}

void NotificationManager::authorizeForNotificationsAsked(std::function<void(bool asked)> completion) {
    device::UserNotificationCenter::current().getNotificationSettings(
        [completion = std::move(completion)](device::AuthorizationStatus status) {
            base::DispatchQueue::main()->async([completion, status] {
                // A refusal also counts as asked; only a person who has not decided yet gives
                // false.
                if (completion) completion(status != device::AuthorizationStatus::NotDetermined);
            });
        });
}

// --- Texts ---

std::optional<NotificationManager::InsideTexts>
NotificationManager::translateMessageTypeToInsideAppTitleAndBody(const std::string& kind,
                                                                 const base::Value& parameters) {
    // Expects the kind in lower case, as kindOf() delivers it. Kinds such as "newdata" and
    // "mixpaneldynamic" match nothing here and give no text.
    if (kind == "alldata") {
        return InsideTexts{"Your content is in place!",
                           std::to_string(countParameter(parameters)) + " items collected.",
                           FloatingNotificationView::Party};
    }
    if (kind == "newdatatoday") {
        return InsideTexts{"While you were away", buildContentDescriptionFromParameters(parameters),
                           FloatingNotificationView::Smile};
    }
    if (kind == "providerfailed") {
        std::string name = parameterText(parameters, "displayName");
        const auto* dictionary = parameters.getDictionary();
        bool named = dictionary && dictionary->getString("displayName");
        return InsideTexts{named ? name + " is not syncing!" : "An app is not syncing!", GoToApps,
                           FloatingNotificationView::Image};
    }
    if (kind == "activeproviderfailed" || kind == "providerfailedmobile") {
        // The body depends on which device is concerned, so these two kinds cannot do without
        // parameters, while "providerfailed" above has a general wording to fall back on.
        if (!parameters.isDictionary()) {
            parametersMissing(kind);
            return std::nullopt;
        }
        bool here = isThisDevice(parameters);
        if (kind == "activeproviderfailed") {
            // A provider_type of "PHOTO box" gives the title "Photo Box is not syncing!".
            return InsideTexts{
                capitalizedWords(parameterText(parameters, "provider_type")) + " is not syncing!",
                here ? GoToApps : OtherDeviceApps, FloatingNotificationView::Image};
        }
        return InsideTexts{
            "Mobile upload disabled",
            here ? "Murvel cannot backup your photos, go to settings in the left menu to upload photos "
                   "even off wifi."
                 : OtherDeviceApps,
            FloatingNotificationView::Image};
    }
    if (kind == "newdevice")
        return InsideTexts{"New device detected", newDeviceBody(), FloatingNotificationView::Image};
    return std::nullopt;
}

std::optional<NotificationManager::OutsideTexts>
NotificationManager::translateMessageTypeToOutsideAppTitleAndBody(const std::string& kind,
                                                                  const base::Value& parameters) {
    if (kind == "alldata") {
        return OutsideTexts{
            "Your content is in place!",
            std::to_string(countParameter(parameters)) + " items collected. Start exploring them in Murvel."};
    }
    if (kind == "newdata") {
        return OutsideTexts{"You have a lot of new content to discover",
                            buildContentDescriptionFromParameters(parameters)};
    }
    if (kind == "providerfailed") {
        const auto* dictionary = parameters.getDictionary();
        bool named = dictionary && dictionary->getString("displayName");
        return OutsideTexts{"Syncing problem!", named ? "Murvel can no longer access " +
                                                            parameterText(parameters, "displayName") + "!"
                                                      : "Murvel can no longer access your data!"};
    }
    if (kind == "providerfailedmobile") {
        // The provider type and the device both come from the parameters, so without them the
        // error is logged and no notification text is made.
        if (!parameters.isDictionary()) {
            parametersMissing(kind);
            return std::nullopt;
        }
        // The plural of a type name that ends in "s" already is the name itself.
        std::string type = parameterText(parameters, "provider_type");
        std::string plural = type.ends_with('s') ? type : type + "s";
        return OutsideTexts{
            plural + " are not being backed up",
            isThisDevice(parameters)
                ? "Murvel is not allowed to upload photos unless your phone is on wifi, click here to "
                  "give Murvel permission to use your mobile data."
                : "This is on one of your other devices. Go to Settings in the left menu on that "
                  "device to solve it."};
    }
    if (kind == "newdevice" || kind == "activeproviderfailed") {
        // These two kinds reuse the banner's wording, so a change there also changes the system
        // notification. An "activeproviderfailed" without parameters gives no text here either.
        auto inside = translateMessageTypeToInsideAppTitleAndBody(kind, parameters);
        if (!inside) return std::nullopt;
        return OutsideTexts{inside->title, inside->body};
    }
    if (kind == "mixpaneldynamic") {
        // Title and message come from the push itself; a missing one is left empty.
        return OutsideTexts{parameterText(parameters, "title"), parameterText(parameters, "message")};
    }
    return std::nullopt;
}

std::string NotificationManager::buildContentDescriptionFromParameters(const base::Value& parameters) {
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    if (const auto* dictionary = parameters.getDictionary()) {
        if (auto counters = dictionary->getDictionary("counters")) {
            // Entries whose value is not a number are left out and do not count towards the five
            // that can be named.
            for (const auto& [name, value] : counters->entries())
                if (isNumeric(value)) pairs.emplace_back(std::string(name), value.intValue());
        }
    }
    // Smallest count first, with equal counts kept in the order of the entries. Counters photo 3,
    // email 1 and note 2 give "1 email, 2 notes and 3 photos are ready to be explored!".
    std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.second < b.second; });
    std::string text;
    // With more than five counters the loop ends before the last pair, which is why the "and" is
    // also tied to i == 4.
    std::size_t described = std::min<std::size_t>(pairs.size(), 5);
    for (std::size_t i = 0; i < described; ++i) {
        const auto& [name, count] = pairs[i];
        std::string item = std::to_string(count) + " " + name + (count == 1 ? "" : "s");
        if (i == 0)
            text = item;
        else if (i + 1 == pairs.size() || i == 4)
            text += " and " + item;
        else
            text += ", " + item;
    }
    // Without a usable counter the whole sentence is dropped, so the text is empty rather than a
    // bare ending.
    return described ? text + " are ready to be explored!" : std::string();
}

// --- Analytics ---

void NotificationManager::logMessage(const std::string& kind, const base::Value& parameters, bool clicked) {
    logMessageToMixpanel(kind, analyticsProvider(kind, parameters), dynamicName(parameters), clicked);
}

void NotificationManager::logMessageToMixpanel(const std::string& kind,
                                               const std::optional<std::string>& provider,
                                               const std::optional<std::string>& dynamicName, bool clicked) {
    // An arrival is counted only while the application is in the background; a click is counted in
    // either state.
    if (!clicked && !appIsInBackground_) return;
    // A kind outside this chain, such as "newdatatoday", sends no notification event.
    if (kind == "alldata")
        MurvelMixpanel::trackNotification(std::string("backlog complete"), std::nullopt, "info", clicked);
    else if (kind == "newdata")
        MurvelMixpanel::trackNotification(std::string("new data"), std::nullopt, "info", clicked);
    else if (kind == "providerfailed" || kind == "activeproviderfailed")
        MurvelMixpanel::trackNotification(std::string("provider disabled"), provider, "alert", clicked);
    else if (kind == "providerfailedmobile")
        MurvelMixpanel::trackNotification(std::string("mobile upload disabled"), std::nullopt, "alert",
                                          clicked);
    else if (kind == "mixpaneldynamic")
        MurvelMixpanel::trackNotification(dynamicName, std::nullopt, "info", clicked);
    else if (kind == "newdevice")
        MurvelMixpanel::trackNotification(std::string("new device"), std::nullopt, "alert", clicked);
}

}  // namespace murvel
