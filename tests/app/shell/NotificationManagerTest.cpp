// The backend's messages: which message shows first, what is marked read and when, the in-app and out-of-app
// texts, remote notifications turned into local ones, the icon badge, and the analytics of opened messages.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "../Vello/VelloFixture.h"
#include "Vello/CredentialsHelper.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "device/AnalyticsClient.h"
#include "device/Device.h"
#include "device/UserNotificationCenter.h"
#include "shell/FloatingNotificationView.h"
#include "shell/MenuViewController.h"
#include "shell/NotificationManager.h"
#include "support/TempAppFolder.h"
#include "support/TestPictures.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Renderer.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Runs the manager against a fake transport with scripted message lists and checks what comes out:
// the banner in the host view, the mark-read requests, the local notifications and the recorded
// analytics calls. A test queues lists with serve(), starts a check or hands in a remote
// notification, lets settle() or runUntilIdle() carry out the work and then reads the results
// back. Much of the state is shared by the whole process, such as the device id, the notification
// center, the credentials and the icon badge, so SetUp() gives it known values before the manager
// is made.
constexpr const char* ThisDevice = "11111111-2222-3333-4444-555555555555";
// Mark-read requests go to this path followed by "/markread/" and the message id, so a search by
// this prefix finds them as well as the list fetches.
constexpr const char* List = "/Vello/messages/session-1234";

// Parameters may be any value ("null", a text) as well as an object.
base::Value json(const char* text) {
    // Without allowFragments a lone null or text at the top level would not count as a JSON
    // document.
    return base::Json::parse(text, nullptr, {.allowFragments = true}).value();
}

// Holds one manager with a signed-in account and a host for its banners. The account is "ann":
// payloads with that username count as meant for this user, others as meant for somebody else.
class NotificationManagerTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        // Messages that carry this id as originator_token come from this device, which changes
        // their texts or silences them.
        device::Device::setIdentifierForVendorForTesting(std::string(ThisDevice));
        device::UserNotificationCenter::current().reset();
        device::AnalyticsClient::clearRecordedCalls();
        // Any number but 0 will do: it lets a test see that a check for messages clears the badge.
        views::Application::shared().setApplicationIconBadgeNumber(7);
        CredentialsHelper::updateOrAddCredentialsWithUserid(
            "USER-1", [] {}, [](const std::string&) {});
        CredentialsHelper::updateOrAddCredentialsWithUuid(
            base::Data("ACC-1"), "ann", std::nullopt, [] {}, [](const std::string&) {});
        manager = NotificationManager::make();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        host = views::View::create(window->bounds());
        host->setBackgroundColor(gfx::Color(0.95, 0.95, 0.97));
        window->addSubview(host);
        // Banners need a destination; a test that wants none registers nullptr afterwards.
        manager->registerForNotificationDestination(host);
        installResponder();
    }
    void TearDown() override {
        // The manager goes first, so that the work still queued runs without it; the alert, the
        // center and the device id are cleaned up once that work is done.
        manager.reset();
        // A failure reported in a test puts up the error alert: it must not outlive the test.
        runUntilIdle();
        AlertController::resetForTesting();
        device::UserNotificationCenter::current().reset();
        device::Device::resetIdentifierForVendorForTesting();
        VelloFixture::TearDown();
    }

    // The list fetches take the queued answers in order ("[]" once they are used up, or the last one when it
    // repeats); every mark-read is answered with `markStatus`.
    void serve(const std::string& messages) { lists.push_back(messages); }
    // The order of the branches matters: a mark-read path begins with the list's path, so it is
    // picked out first, then everything that is not the list, and what remains is a list fetch.
    void installResponder() {
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            // The responder reads markStatus and the queue when a request arrives, so a test can
            // change both after SetUp().
            auto path = request.url.path();
            if (path.rfind(std::string(List) + "/markread/", 0) == 0)
                return FakeTransport::answer(markStatus, "ok");
            if (path != List)
                return FakeTransport::answer(200, "[]");  // the provider lists a failure refetches
            std::string body = "[]";
            if (!lists.empty()) {
                body = lists.front();
                // With two lists queued and repeatLast set, the first fetch removes the first list
                // and the second stays for every later fetch. Without repeatLast both are removed
                // and the third fetch gets "[]".
                if (!repeatLast || lists.size() > 1) lists.pop_front();
            }
            return FakeTransport::answer(200, body);
        });
    }
    // The first run delivers the answers, the 0.31 seconds let a banner finish moving, and the
    // second run carries out what was started in the meantime, such as a further request.
    void settle() {
        runUntilIdle();
        advance(0.31);
        runUntilIdle();
    }
    // Lists the ids in the order of the requests, whatever the answer was: a refused mark-read
    // counts too.
    std::vector<std::string> marked() const {
        std::vector<std::string> ids;
        for (const auto& r : fake->requests("GET", std::string(List) + "/markread/"))
            ids.push_back(r.url.path().substr(std::string(List).size() + 10));
        // 10 is the length of "/markread/", so a path that ends in "/markread/12" yields "12".
        return ids;
    }
    std::size_t listFetches() const {
        std::size_t n = 0;
        // The search also returns the mark-read requests, whose paths start the same way;
        // comparing the whole path leaves them out.
        for (const auto& r : fake->requests("GET", List)) n += r.url.path() == List;
        return n;
    }
    std::string bannerTitle() const {
        auto banner = manager->privateNotificationView();
        return banner ? banner->titleLabel->text() : "<none>";
    }
    // Calls the tap handler directly instead of sending a touch. A failed ASSERT leaves only this
    // helper, so the calling test goes on after it.
    void tapBanner() {
        auto banner = manager->privateNotificationView();
        ASSERT_TRUE(banner);
        banner->viewTapped(banner.get());
        settle();
    }
    // Returns the properties of the matching calls, oldest first, so back() is the latest event.
    std::vector<base::Dictionary> tracked(const char* event) const {
        std::vector<base::Dictionary> events;
        for (const auto& call : device::AnalyticsClient::recordedCalls())
            if (call.kind == "track" && call.name == event) events.push_back(call.value.dictionary());
        return events;
    }
    // A reference to the center's own list: it grows as notifications are delivered, and a test
    // compares its size before and after a step.
    const std::vector<device::NotificationRequest>& posted() const {
        return device::UserNotificationCenter::current().delivered();
    }

    support::TempAppFolderScope folder;
    std::deque<std::string> lists;
    bool repeatLast = false;
    long markStatus = 200;
    std::shared_ptr<NotificationManager> manager;
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::View> host;
};

TEST_F(NotificationManagerTest, TheOldestUnreadMessageShowsFirstAndTheNextAfterItsBannerIsTapped) {
    // Message 3 is the oldest but already read, and message 4 has no creation time, so message 2
    // with 50 comes before message 1 with 100. Its type is written "AllData": case makes no
    // difference.
    serve(R"([{"message_id":1,"message_type":"alldata","created_timestamp":100,"parameters":{"count":12}},
              {"message_id":2,"message_type":"AllData","created_timestamp":50,"parameters":{"count":3}},
              {"message_id":3,"message_type":"alldata","created_timestamp":10,"read_timestamp":20},
              {"message_id":4,"message_type":"alldata"}])");
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(views::Application::shared().applicationIconBadgeNumber(), 0);
    auto banner = manager->privateNotificationView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleLabel->text(), "Your content is in place!");
    // The count of 3 is what identifies message 2; message 1 would have the same title.
    EXPECT_EQ(banner->bodyLabel->text(), "3 items collected.");
    EXPECT_EQ(banner->notificationIcon(), FloatingNotificationView::Party);
    EXPECT_EQ(banner->superview(), host);
    // It rests at the host's top edge, its card above the side menu's header; a later layout of the host
    // (another screen opening) leaves it there.
    host->setNeedsLayout();
    host->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(banner->frame().y(), 0);
    EXPECT_LE(banner->shadowView->frame().maxY(), MenuViewController::HeaderTop);
    EXPECT_DOUBLE_EQ(banner->frame().width(), 390);
    EXPECT_TRUE(marked().empty());  // no time-out: it waits for the tap
    if (auto path = support::keptPicture("notify", "message-banner.png"))
        views::Renderer::renderToPNG(*window, *path, 2);

    // Queued before the tap, because the tap itself leads to the next check. Message 2 now has a
    // read time, which leaves message 1 as the oldest unread one.
    serve(R"([{"message_id":1,"message_type":"alldata","created_timestamp":100,"parameters":{"count":12}},
              {"message_id":2,"message_type":"alldata","created_timestamp":50,"read_timestamp":60}])");
    tapBanner();
    // The old banner is still held here, so it can be seen to have left the host even though the
    // next one is already up.
    EXPECT_FALSE(banner->superview());
    EXPECT_EQ(marked(), std::vector<std::string>{"2"});
    EXPECT_EQ(bannerTitle(), "Your content is in place!");
    EXPECT_EQ(manager->privateNotificationView()->bodyLabel->text(), "12 items collected.");
}

TEST_F(NotificationManagerTest, SilentKindsAreMarkedReadAndTheNextMessageIsCheckedAtOnce) {
    const std::string otherDevice = R"({"originator_token":"99999999-0000-0000-0000-000000000000"})";
    // First fetch: message 5 is the oldest, and "newdata" has no texts for use inside the app, so
    // it is marked read without a banner.
    serve(
        R"([{"message_id":5,"message_type":"newdata","created_timestamp":1,"parameters":{"counters":{"photo":2}}},
              {"message_id":6,"message_type":"newdevice","created_timestamp":2,
               "parameters":{"originator_token":"11111111-2222-3333-4444-555555555555"}}])");
    // Second fetch: message 6 was sent from this very device, so it too is marked read in silence.
    serve(R"([{"message_id":6,"message_type":"newdevice","created_timestamp":2,
               "parameters":{"originator_token":"11111111-2222-3333-4444-555555555555"}},
              {"message_id":7,"message_type":"newdevice","created_timestamp":3,"parameters":)" +
          otherDevice + "}]");
    // Third fetch: message 7 comes from another device and gets a banner. It is not marked, so no
    // fourth fetch follows.
    serve("[{\"message_id\":7,\"message_type\":\"newdevice\",\"created_timestamp\":3,\"parameters\":" +
          otherDevice + "}]");
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(marked(), (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(listFetches(), 3u);
    EXPECT_EQ(bannerTitle(), "New device detected");
    EXPECT_EQ(manager->privateNotificationView()->notificationIcon(), FloatingNotificationView::Image);
}

TEST_F(NotificationManagerTest, AMessageWhoseBannerCannotShowStaysUnread) {
    // No host: nothing shows and nothing is marked; "newdatatoday" is the exception.
    manager->registerForNotificationDestination(nullptr);
    // This type does have texts for a banner, so the missing host is the one thing that keeps it
    // from showing.
    serve(
        R"([{"message_id":8,"message_type":"providerfailed","created_timestamp":1,"parameters":{"displayName":"Mail"}}])");
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_FALSE(manager->privateNotificationOnScreen());
    EXPECT_TRUE(marked().empty());

    // A banner on screen keeps the next one out, and its message unread, until it is tapped.
    manager->registerForNotificationDestination(host);
    // This banner is put up directly and belongs to no message of the list.
    manager->showPrivateBannerWithTitle("First", "one", 0, base::Value(), 0);
    serve(
        R"([{"message_id":8,"message_type":"providerfailed","created_timestamp":1,"parameters":{"displayName":"Mail"}}])");
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(bannerTitle(), "First");
    EXPECT_TRUE(marked().empty());

    // The check that the first banner blocked used up its list, so message 8 is served once more,
    // still unread because nothing has marked it.
    serve(
        R"([{"message_id":8,"message_type":"providerfailed","created_timestamp":1,"parameters":{"displayName":"Mail"}}])");
    tapBanner();  // no message id: nothing to mark, then the next check offers message 8 again
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(bannerTitle(), "Mail is not syncing!");
    // Showing the banner does not mark message 8; that waits for the tap.
    EXPECT_TRUE(marked().empty());

    // "newdatatoday" is marked read even when its banner cannot show.
    fake->clearJournal();
    // The banner of message 8 is still up, so message 9 cannot show its own. The journal was
    // emptied before, so a mark-read found below belongs to this step.
    serve(
        R"([{"message_id":9,"message_type":"newdatatoday","created_timestamp":1,"parameters":{"counters":{"mail":1}}}])");
    serve("[]");
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(bannerTitle(), "Mail is not syncing!");
    EXPECT_EQ(marked(), std::vector<std::string>{"9"});
}

TEST_F(NotificationManagerTest, FailuresNeitherLoopNorLeaveACallerWaiting) {
    // A refused mark-read does not check again at once.
    serve(R"([{"message_id":5,"message_type":"newdata","created_timestamp":1}])");
    // The server goes on listing message 5 as unread. A check right after the refused mark-read
    // would find it again and send the same two requests without end; one fetch and one mark-read
    // show that it stops.
    repeatLast = true;
    markStatus = 500;
    manager->checkForNotificationsAndPresentFirst();
    settle();
    EXPECT_EQ(listFetches(), 1u);
    EXPECT_EQ(marked().size(), 1u);

    // A fetch replaced by a newer one hears of an empty list; without an account nothing is sent.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    // Answers are now held back, so the first request is still open when the second starts. The
    // first callback gets its empty list at once and adds 0. The second adds 100 to its size, and
    // the one message still being served makes that 101.
    std::vector<std::size_t> answers;
    manager->getNotificationsWithCompletion([&](const base::Array& list) { answers.push_back(list.size()); });
    manager->getNotificationsWithCompletion(
        [&](const base::Array& list) { answers.push_back(list.size() + 100); });
    EXPECT_EQ(answers, std::vector<std::size_t>{0});
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::size_t>{0, 101}));

    CredentialsHelper::setUnregisteredCredentials([] {}, [](const std::string&) {});
    std::size_t sentBefore = sent();
    bool called = false;
    // Nothing runs the loop before the checks, so the callback has to be called before this method
    // returns. An empty list is the only thing that sets the flag to true.
    manager->getNotificationsWithCompletion([&](const base::Array& list) { called = list.empty(); });
    EXPECT_TRUE(called);
    EXPECT_EQ(sent(), sentBefore);
}

TEST_F(NotificationManagerTest, InsideAndOutsideTexts) {
    // A bare key and value without braces, to be joined into the JSON objects below.
    const std::string here = std::string(R"("originator_token":")") + ThisDevice + "\"";
    struct Case {
        const char* kind;
        std::string parameters;
        const char* inside;   // "title|body", or "" for no texts
        const char* outside;  // "title|body", or ""
    };
    // Parameters may lack a field, hold the wrong kind of value or be no object at all. A count of
    // "many" reads as 0, and a provider failure without a name falls back to a general wording,
    // while other types give no texts for such input. Provider names are capitalised word by word,
    // so "gOOGLE drive" becomes "Google Drive". A missing originator_token counts as another
    // device.
    const Case cases[] = {
        {"alldata", R"({"count":"many"})", "Your content is in place!|0 items collected.",
         "Your content is in place!|0 items collected. Start exploring them in Murvel."},
        {"providerfailed", R"({"displayName":"Dropbox"})",
         "Dropbox is not syncing!|Go to Apps in the left menu to solve it.",
         "Syncing problem!|Murvel can no longer access Dropbox!"},
        {"providerfailed", "[]", "An app is not syncing!|Go to Apps in the left menu to solve it.",
         "Syncing problem!|Murvel can no longer access your data!"},
        {"activeproviderfailed", R"({"provider_type":"gOOGLE drive",)" + here + "}",
         "Google Drive is not syncing!|Go to Apps in the left menu to solve it.",
         "Google Drive is not syncing!|Go to Apps in the left menu to solve it."},
        {"activeproviderfailed", R"({"provider_type":"imap"})",
         "Imap is not syncing!|This is on one of your other devices. Go to Apps in the left menu on that "
         "device to solve it.",
         "Imap is not syncing!|This is on one of your other devices. Go to Apps in the left menu on that "
         "device to solve it."},
        {"activeproviderfailed", "\"text\"", "", ""},
        {"providerfailedmobile", R"({"provider_type":"photos",)" + here + "}",
         "Mobile upload disabled|Murvel cannot backup your photos, go to settings in the left menu to upload "
         "photos even off wifi.",
         "photos are not being backed up|Murvel is not allowed to upload photos unless your phone is on "
         "wifi, click here "
         "to give Murvel permission to use your mobile data."},
        {"providerfailedmobile", R"({"provider_type":"photo"})",
         "Mobile upload disabled|This is on one of your other devices. Go to Apps in the left menu on that "
         "device to solve it.",
         "photos are not being backed up|This is on one of your other devices. Go to Settings in the left "
         "menu on that "
         "device to solve it."},
        {"providerfailedmobile", "null", "", ""},
        {"mixpaneldynamic", R"({"title":"Hello","message":"Look"})", "", "Hello|Look"},
        {"newdata", R"({"counters":{"photo":3,"mail":1}})", "",
         "You have a lot of new content to discover|1 mail and 3 photos are ready to be explored!"},
        {"newdatatoday", R"({"counters":{}})", "While you were away|", ""},
        {"welcome", "{}", "", ""},
    };
    // The bar shows that texts were returned even when the body is empty: "While you were away|"
    // is a title alone, "" is no texts at all.
    auto joined = [](const auto& texts) { return texts ? texts->title + "|" + texts->body : std::string(); };
    for (const auto& c : cases) {
        auto parameters = json(c.parameters.c_str());
        EXPECT_EQ(
            joined(NotificationManager::translateMessageTypeToInsideAppTitleAndBody(c.kind, parameters)),
            c.inside)
            << c.kind << " " << c.parameters;
        EXPECT_EQ(
            joined(NotificationManager::translateMessageTypeToOutsideAppTitleAndBody(c.kind, parameters)),
            c.outside)
            << c.kind << " " << c.parameters;
    }
    // The text for a new device ends with the address from the settings, so it is checked apart
    // from the table, after a value has been set.
    base::Settings::setForTesting(base::Dictionary{{"supportAddress", "help@murvel.example"}});
    auto device =
        NotificationManager::translateMessageTypeToInsideAppTitleAndBody("newdevice", base::Value());
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->body.ends_with("if it was not you, contact help@murvel.example.")) << device->body;

    auto describe = [](const char* counters) {
        return NotificationManager::buildContentDescriptionFromParameters(json(counters));
    };
    EXPECT_EQ(describe(R"({"counters":{"photo":3,"mail":1}})"),
              "1 mail and 3 photos are ready to be explored!");
    // A count of 1 keeps the bare name and larger ones add an "s". The counter "c" holds a text
    // instead of a number and is left out.
    EXPECT_EQ(describe(R"({"counters":{"a":1,"b":2,"c":"x","d":4}})"),
              "1 a, 2 bs and 4 ds are ready to be explored!");
    // Seven counters go in and five come out: the sentence stops after "e" without a hint that "f"
    // and "g" exist.
    EXPECT_EQ(describe(R"({"counters":{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7}})"),
              "1 a, 2 bs, 3 cs, 4 ds and 5 es are ready to be explored!");
    EXPECT_EQ(describe(R"({"counters":{}})"), "");
    EXPECT_EQ(describe("[]"), "");
}

TEST_F(NotificationManagerTest, RemoteNotificationsBecomeLocalNotificationsAndSetTheBadge) {
    // For the current account: the out-of-app texts, with the unread count as badge.
    manager->handleRemoteNotification(base::Dictionary{{"message_type", "ProviderFailed"},
                                                       {"username", "ann"},
                                                       {"unread", 4},
                                                       {"message_id", 12},
                                                       {"parameters", json(R"({"displayName":"Dropbox"})")}});
    EXPECT_EQ(views::Application::shared().applicationIconBadgeNumber(), 4);
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0].content.title, "Syncing problem!");
    EXPECT_EQ(posted()[0].content.badge, 4);
    EXPECT_EQ(posted()[0].content.userInfo.get("message_id").intValue(), 12);
    // The type arrives as "ProviderFailed" and is recorded in lower case.
    EXPECT_EQ(tracked("Data").back().get("Name").stringValue(), "providerfailed");

    // For another account: who it is for and how many wait, no badge; without a name, only how many wait.
    struct Case {
        // A Value and not a string, so that a null can stand for a payload without the username
        // key; the loop then leaves the key out.
        base::Value username;
        int unread;
        const char* body;
    };
    // The sentence about waiting messages needs more than one of them: 3 gives it, 1 does not. An
    // empty username is treated like a missing one, so with 1 unread the body stays empty.
    const Case cases[] = {
        {"N", 3, "This notification is for N. There are 3 messages waiting."},
        {"N", 1, "This notification is for N."},
        {base::Value(), 3, "There are 3 messages waiting."},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        base::Dictionary payload{{"message_type", "alldata"}, {"unread", c.unread}};
        if (!c.username.isNull()) payload.set("username", c.username);
        manager->handleRemoteNotification(payload);
        // Although "alldata" has texts of its own, a notification for another account gets this
        // general title.
        EXPECT_EQ(posted().back().content.title, "Notification available");
        EXPECT_FALSE(posted().back().content.badge);
        EXPECT_EQ(posted().back().content.body, c.body);
    }

    // A dynamic message refreshes the topics and carries its own texts.
    int topicRequests = 0;
    // The observer runs while the notification is being posted, so the count can be read straight
    // after the call.
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        "RequestTopicsUpdateNotification", nullptr, [&](const base::Notification&) { ++topicRequests; });
    manager->handleRemoteNotification(
        base::Dictionary{{"message_type", "mixpaneldynamic"},
                         {"username", "ann"},
                         {"parameters", json(R"({"title":"Hi","message":"New topics"})")}});
    EXPECT_EQ(topicRequests, 1);
    EXPECT_EQ(posted().back().content.title, "Hi");
    // The payload has no unread count, which gives a badge of 0 for the current account. That
    // differs from the case of another account, where the badge is not set at all.
    EXPECT_EQ(posted().back().content.badge, 0);
    EXPECT_EQ(tracked("Data").back().get("Name").stringValue(), "undefined");

    // Without out-of-app texts the message is marked read instead; in the background "newdatatoday" only is.
    manager->handleRemoteNotification(
        base::Dictionary{{"message_type", "welcome"}, {"username", "ann"}, {"message_id", 13}});
    // From here on the manager takes the app to be in the background; nothing in this test brings
    // it back to the front.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidEnterBackground);
    manager->handleRemoteNotification(base::Dictionary{{"message_type", "newdatatoday"},
                                                       {"username", "ann"},
                                                       {"message_id", 14},
                                                       {"parameters", json("{}")}});
    // From this device, "newdevice" says nothing.
    manager->handleRemoteNotification(
        base::Dictionary{{"message_type", "newdevice"},
                         {"username", "ann"},
                         {"parameters", base::Dictionary{{"originator_token", ThisDevice}}}});
    runUntilIdle();
    // One for the failed provider, four for the other accounts and one for the dynamic message
    // make 6; the last three payloads added none.
    EXPECT_EQ(posted().size(), 6u);
    EXPECT_EQ(marked(), (std::vector<std::string>{"13", "14"}));

    // A refused local notification is only logged.
    device::UserNotificationCenter::current().refuseNextRequest({"UNErrorDomain", 1, "refused", {}});
    manager->doSystemLocalNotificationWithTitle("T", "B", -1, {});
    // A refused request is not delivered, so the count stays where it was.
    EXPECT_EQ(posted().size(), 6u);
}

TEST_F(NotificationManagerTest, TheNotificationCenterShowsOnlyTheBadgeInFrontAndReportsOpenedMessages) {
    auto& center = device::UserNotificationCenter::current();
    // As delegate the manager is asked how to present a notification while the app is in front,
    // and it is told when one is opened.
    center.setDelegate(manager);
    device::NotificationRequest other{
        "id-1", {"For N", "Some news", std::nullopt, base::Dictionary{{"username", "N"}}}};
    // The username "N" is not the account's. The system is told to update only the badge, because
    // the manager shows the texts in its own banner.
    EXPECT_EQ(center.presentInForeground(other), device::PresentationOption::Badge);
    EXPECT_EQ(bannerTitle(), "For N");
    EXPECT_EQ(manager->privateNotificationView()->notificationIcon(), FloatingNotificationView::Image);

    // In front and not clicked: nothing is recorded; opened: the event with its provider.
    device::AnalyticsClient::clearRecordedCalls();
    manager->logMessageToMixpanel("alldata", std::nullopt, std::nullopt, false);
    EXPECT_TRUE(tracked("Notification").empty());
    // The type is again in mixed case. The event gets a readable name for it, and its provider
    // comes from provider_type, not from the "name" beside it.
    device::NotificationRequest opened{
        "id-2",
        {"t", "b", std::nullopt,
         base::Dictionary{{"message_type", "ActiveProviderFailed"},
                          {"parameters", json(R"({"provider_type":"imap","name":"n"})")}}}};
    EXPECT_TRUE(center.open(opened));
    auto events = tracked("Notification");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get("Name").stringValue(), "provider disabled");
    EXPECT_EQ(events[0].get("Type").stringValue(), "alert");
    EXPECT_EQ(events[0].get("Provider").stringValue(), "imap");
    EXPECT_TRUE(events[0].get("Clicked").boolValue());

    // Permission: asked once, granted, then remote registration follows.
    bool asked = true, granted = false;
    // asked starts as true, so the false below proves that the callback ran; it comes through the
    // loop, not during the call.
    manager->authorizeForNotificationsAsked([&](bool a) { asked = a; });
    runUntilIdle();
    EXPECT_FALSE(asked);
    manager->authorizeForNotifications([&](bool g) { granted = g; });
    runUntilIdle();
    EXPECT_TRUE(granted);
    EXPECT_EQ(center.requestedAuthorization(), 7u);
    // The same question as before gets the opposite answer, now that permission has been
    // requested.
    manager->authorizeForNotificationsAsked([&](bool a) { asked = a; });
    runUntilIdle();
    EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace murvel
