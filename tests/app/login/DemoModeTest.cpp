// Demo mode: entering signs in with the demo account, a failed demo sign-in returns to the person's own
// account, leaving clears the filter and the indicator at once, and write commands are answered locally.
#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "model/FilterManager.h"
#include "services/NoticesManager.h"
#include "shell/DemoController.h"
#include "shell/ShellHooks.h"

namespace murvel {
namespace {

using Paths = std::vector<std::string>;

// The two ids differ, so the sign-in path alone shows which setting was read.
constexpr const char* DemoId = "0b8f4a52-6a0e-4f55-9d55-3c1d1e0a7c11";
constexpr const char* AcceptanceId = "6a4c5d1e-2b3f-4c8d-9e0a-1f2b3c4d5e6f";

class DemoModeTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        base::Settings::setForTesting({{"demoAccountId", DemoId}, {"acceptanceDemoAccountId", AcceptanceId}});
        demo().reset();
        // The handler installed before is kept for TearDown to put back. The recorder captures
        // this fixture, so it must not stay installed once the fixture is gone.
        installedUpdater = ShellHooks::installed().updateDemoIndicator.replace(
            [this] { indicatorUpdates.push_back(demo().isDemoMode()); });
        storeUserid(Identity);
        // The answer is registered for repeated use, because the own account signs in here and
        // again whenever a test leaves demo mode or falls back from it.
        fake->respond("GET", "/Vello/signin/" + std::string(Identity), 200, R"([0, "S-1", 0, "A"])", {},
                      true);
        activate();
        // The call takes the paths gathered so far, so the sign-in of this set-up does not count
        // in the tests.
        sentPaths();
    }
    void TearDown() override {
        demo().reset();
        ShellHooks::installed().updateDemoIndicator = std::move(installedUpdater);
        base::Settings::reload();
        LoginFixture::TearDown();
    }
    static DemoController& demo() { return DemoController::getSingletonInstance(); }
    // The completion holds a reference, so the vector must live until the queue has been run.
    std::function<void(bool)> recordInto(std::vector<bool>& results) {
        return [&results](bool ok) { results.push_back(ok); };
    }

    std::vector<bool> indicatorUpdates;
    std::function<void()> installedUpdater;
};

TEST_F(DemoModeTest, EnteringSignsInWithTheDemoAccountAndCompletesOnce) {
    // Both demo accounts can sign in; choosing the wrong one therefore shows in the path and not
    // as a failed sign-in.
    for (const char* id : {DemoId, AcceptanceId})
        fake->respond("GET", "/Vello/signin/" + std::string(id), 200, R"([0, "S-D", 0, "A"])", {}, true);
    for (bool acceptance : {false, true}) {
        SCOPED_TRACE(acceptance);
        base::UserDefaults::standard().setBool("AcceptanceTesting", acceptance);
        indicatorUpdates.clear();
        FilterManager::manager().setDentFilter(nullptr);
        std::vector<bool> results;
        demo().enterDemoMode(recordInto(results));
        runUntilIdle();
        EXPECT_EQ(sentPaths(), Paths{signinPath(acceptance ? AcceptanceId : DemoId)});
        EXPECT_EQ(results, std::vector<bool>{true});
        EXPECT_EQ(indicatorUpdates, std::vector<bool>{true});
        EXPECT_TRUE(demo().isDemoMode());
        EXPECT_EQ(*demo().demoCredentials().getString("email"), "Demo Account");

        // A later session renewal calls nothing.
        controller().loginWithReason(LoginReason::Activation);
        runUntilIdle();
        // The renewal did send a request, again for the demo account, but the completion of
        // enterDemoMode was used up by the first sign-in.
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(sentPaths(), Paths{signinPath(acceptance ? AcceptanceId : DemoId)});

        // Leaving hides the indicator at once, then signs in with the stored account.
        demo().leaveDemoMode();
        EXPECT_FALSE(demo().isDemoMode());
        EXPECT_EQ(indicatorUpdates, (std::vector<bool>{true, false}));
        // The queue has not run yet, so the indicator change above cannot depend on the answer to
        // the new sign-in.
        EXPECT_TRUE(sentPaths().empty());
        runUntilIdle();
        EXPECT_EQ(sentPaths(), Paths{signinPath(Identity)});
    }
}

TEST_F(DemoModeTest, AFailedDemoSignInReturnsToTheOwnAccount) {
    // This is the 404 body that makes the login controller delete the stored credentials when the
    // own account receives it. The demo sign-in must not have that effect.
    fake->respond("GET", "/Vello/signin/" + std::string(DemoId), 404, "no such account");
    std::vector<bool> results;
    demo().enterDemoMode(recordInto(results));
    runUntilIdle();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(demo().isDemoMode());
    auto paths = sentPaths();
    // Two requests and no handshake between them: the stored userid was still there for the second
    // sign-in.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], signinPath(DemoId));
    EXPECT_EQ(paths[1], signinPath(Identity));
    // The person's own account survived the missing demo account.
    EXPECT_EQ(*controller().credentials()->getString("userid"), Identity);
    EXPECT_EQ(controller().sessionId(), "S-1");
}

TEST_F(DemoModeTest, WithoutADemoAccountOfTheBuildEnteringFailsWithoutARequest) {
    base::Settings::setForTesting({{"demoAccountId", ""}});
    std::vector<bool> results;
    demo().enterDemoMode(recordInto(results));
    runUntilIdle();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(demo().isDemoMode());
    // Signing in again with the own account is allowed but not required; a path with another id
    // fails the test.
    for (const auto& path : sentPaths()) EXPECT_EQ(path, signinPath(Identity));
}

TEST_F(DemoModeTest, WritesAreAnsweredLocallyWithTheSimulatedNotice) {
    // The mode is set directly, without a sign-in, so the list of sent paths has to stay empty to
    // the end.
    demo().setDemoMode(true);
    auto before = NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{}).size();
    for (const char* command : {"addtagtodent", "createtopic", "detachaccount", "markread"}) {
        auto write = StringVelloRetriever::withCommand(command, {"1"});
        write->fetch();
        // The answer is there as soon as fetch returns, before the queue runs.
        EXPECT_EQ(write->response(), "ok") << command;
    }
    runUntilIdle();
    EXPECT_TRUE(sentPaths().empty());
    auto notices = NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{});
    // Each of the four commands adds its own notice; equal texts are not merged into one.
    ASSERT_EQ(notices.size(), before + 4);
    EXPECT_EQ(notices.back()->message().string(), "Demo mode: the change was not saved to the demo account.");
    advance(5);
    // Five seconds later the four notices have gone by themselves, and the count is back at its
    // starting value.
    EXPECT_EQ(NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{}).size(), before);
}

}  // namespace
}  // namespace murvel
