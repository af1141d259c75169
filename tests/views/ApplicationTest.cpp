/*
 * Checks what the shared Application object reports to the outside: notifications on state changes
 * and on the keyboard, the record and answers of opened URLs, and the calls to its delegate. An
 * observer on the default notification center keeps the names with a given prefix, and the tests
 * compare what was collected, in order. The Application outlives each test, so the state tests end
 * in Active and the delegate is taken off again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "base/NotificationCenter.h"
#include "views/ApplicationDelegate.h"
#include "views/ApplicationMain.h"

using namespace views;

namespace {

class ApplicationTest : public views::test::ViewsTest {};

TEST_F(ApplicationTest, StateChangesPostTheirNotifications) {
    std::vector<std::string> posted;
    auto& center = base::NotificationCenter::defaultCenter();
    auto token = center.addObserver("", nullptr, [&](const base::Notification& n) {
        if (n.name.rfind("UIApplication", 0) == 0) posted.push_back(n.name);
    });
    auto& app = Application::shared();
    // One call crosses two stages, so it posts two notifications: the application resigns active
    // before it enters the background. The way back mirrors this, giving four for the two calls.
    app.setApplicationState(ApplicationState::Background);
    app.setApplicationState(ApplicationState::Active);
    EXPECT_EQ(posted, (std::vector<std::string>{
                          AppNotification::WillResignActive, AppNotification::DidEnterBackground,
                          AppNotification::WillEnterForeground, AppNotification::DidBecomeActive}));
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
}

TEST_F(ApplicationTest, KeyboardNotificationsCarryFrameDurationAndCurve) {
    std::vector<base::Notification> got;
    auto& center = base::NotificationCenter::defaultCenter();
    auto token = center.addObserver("", nullptr, [&](const base::Notification& n) {
        if (n.name.rfind("UIKeyboard", 0) == 0) got.push_back(n);
    });
    Application::shared().showKeyboard(300, 0.3, 7);
    // Exactly one so far: the "did show" notification must wait for the animation. ASSERT guards
    // the reads of got[0] below.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, AppNotification::KeyboardWillShow);
    auto end = Application::rectFromValue(got[0].userInfo.get(AppNotification::KeyboardFrameEndKey));
    // The keyboard sits at the bottom of a screen of 390 by 844, so its top is at 844 - 300 = 544.
    EXPECT_EQ(end, gfx::Rect(0, 544, 390, 300));
    EXPECT_EQ(got[0].userInfo.get(AppNotification::KeyboardAnimationDurationKey).doubleValue(), 0.3);
    EXPECT_EQ(got[0].userInfo.get(AppNotification::KeyboardAnimationCurveKey).intValue(), 7);
    // The 0.3 s passed to showKeyboard() have to go by before the second notification is posted.
    advance(0.3);
    EXPECT_EQ(got.back().name, AppNotification::KeyboardDidShow);
    Application::shared().hideKeyboard();
    // Hiding is announced within the call itself, with no time advanced.
    EXPECT_EQ(got.back().name, AppNotification::KeyboardWillHide);
}

TEST_F(ApplicationTest, OpenURLIsRecordedAndAnsweredByTheHook) {
    auto& app = Application::shared();
    std::vector<bool> results;
    app.openURL("https://example.org/a", [&](bool ok) { results.push_back(ok); });
    // The hook decides by the scheme, so it accepts the second URL. The first was opened before
    // the hook was set, and is answered false.
    app.setOpenURLHandler([](const std::string& url) { return url.rfind("murvel:", 0) == 0; });
    app.openURL("murvel://open", [&](bool ok) { results.push_back(ok); });
    // The answers are compared only after the queued work has run. Both URLs are recorded,
    // whatever the answer.
    runUntilIdle();
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.org/a", "murvel://open"}));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

// A URL handed over while the application runs is followed when the application becomes active again, as a
// pending deep link is: the delegate hears it between a resign and a become-active, from every state.
TEST_F(ApplicationTest, AURLFromOutsideComesBetweenResignAndBecomeActive) {
    struct Delegate : ApplicationDelegate {
        // Points to the test's own vector, where the notifications go too, so one list shows how
        // calls and notifications interleave. It must be set before the delegate is used.
        std::vector<std::string>* log;
        std::shared_ptr<Window> window() override { return nullptr; }
        bool openURL(const std::string& url, const std::optional<std::string>&, const base::Value&) override {
            log->push_back("open " + url);
            return true;
        }
    };
    std::vector<std::string> log;
    auto delegate = std::make_shared<Delegate>();
    delegate->log = &log;
    auto& app = Application::shared();
    app.setDelegate(delegate);
    auto token =
        base::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const base::Notification& n) {
            if (n.name.rfind("UIApplication", 0) == 0) log.push_back(n.name);
        });
    // The start state decides what comes before the open call: from Active a resign, from Inactive
    // nothing, from Background the return to the foreground. Becoming active follows in each case.
    struct Case {
        ApplicationState from;
        std::vector<std::string> expected;
    };
    const std::string url = "com.murvel.Murvel://dl/places";
    for (const Case& c :
         {Case{ApplicationState::Active,
               {AppNotification::WillResignActive, "open " + url, AppNotification::DidBecomeActive}},
          Case{ApplicationState::Inactive, {"open " + url, AppNotification::DidBecomeActive}},
          Case{ApplicationState::Background,
               {AppNotification::WillEnterForeground, "open " + url, AppNotification::DidBecomeActive}}}) {
        SCOPED_TRACE(static_cast<int>(c.from));
        // Going through Active first gives each case the same starting point, whatever the last
        // one left.
        app.setApplicationState(ApplicationState::Active);
        app.setApplicationState(c.from);
        // Drops the notifications posted by the two state changes above, which are only setup.
        log.clear();
        EXPECT_TRUE(ApplicationOpenURLFromOutside(url));
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    }
    // The shared application would otherwise keep a delegate whose log pointer refers to a vector
    // that ends with this test.
    app.setDelegate(nullptr);
}

}  // namespace
