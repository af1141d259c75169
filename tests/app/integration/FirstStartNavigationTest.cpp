// The first start on a device, by the onboarding's own controls: an account made, Photos switched on and
// the pages that follow, up to the page that opens the archive, which holds the new account's own photos and
// nothing of the other accounts the backend keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exchange.h"
#include "RunningApplication.h"
#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/tags/TagResultView.h"
#include "model/Dent.h"
#include "shell/AnimatedBurgerButton.h"
#include "views/Switch.h"

namespace murvel {
namespace {

class FirstStartNavigationTest : public test::RunningApplication {
public:
    FirstStartNavigationTest() { firstStart_ = true; }

    void button(const std::string& title, double settleSeconds = 3) {
        auto found = findSoon<views::Control>(titled(title));
        ASSERT_TRUE(found) << "a control \"" << title << "\"";
        tap(*found, settleSeconds);
    }
    // The scene of the page shown, waited for as a person waits for a page to come in.
    void page(const std::string& scene) {
        for (double waited = 0; waited < 15 && !sceneShown(scene); waited += 0.5) settle(0.5);
        expectScene(scene);
        picture("first start " + scene.substr(scene.find('/') + 1));
    }
};

TEST_F(FirstStartNavigationTest, TheOnboardingMakesAnAccountAndOpensTheArchive) {
    page("OnboardingV3/OnboardingV3LandingViewController");
    button("Get started");
    page("OnboardingV3/OnboardingV3AccountViewController");
    write("E-mail address", "first@example.com");
    write("Password, six characters or more", "secret-1");
    button("I accept the terms and conditions");
    button("Create account", 6);
    ASSERT_FALSE(HasFailure());
    page("OnboardingV3/OnboardingV3PrivacyViewController");
    button("Continue");
    page("OnboardingV3/OnboardingV3Apps1ViewController");
    // Photos, the first source of the pictures page: the desktop's pictures folder.
    auto photos = findSoon<views::Switch>();
    ASSERT_TRUE(photos) << "the Photos switch";
    tap(*photos);
    button("Continue");
    page("OnboardingV3/OnboardingV3Apps2ViewController");
    button("Continue");
    page("OnboardingV3/OnboardingV3Apps3ViewController");
    button("Continue");
    page("OnboardingV3/OnboardingLoadingDataViewController");
    button("Continue");
    page("OnboardingV3/OnboardingAskNotificationViewController");
    button("Yes, notify me");
    page("OnboardingV3/OnboardingV3SlidesViewController");
    button("Skip");
    page("OnboardingV3/OnboardingSlidesDoneViewController");
    button("Start exploring", 8);
    putHintsAway();
    picture("first start the archive");
    EXPECT_TRUE(findSoon<AnimatedBurgerButton>()) << "the archive with its side menu's button";

    // The new account reaches the photos it uploaded and nothing of the sample archive the backend also
    // holds: every session the application was given counts six records.
    std::vector<std::string> sessions;
    {
        auto st = backendCommands().archive().db().prepare("SELECT session_id FROM sessions");
        while (st.step()) sessions.push_back(st.text(0));
    }
    ASSERT_FALSE(sessions.empty());
    for (const auto& session : sessions) {
        backend::Exchange count;
        count.components = {"querycount", session, R"({"operation":"and","conjuncts":[]})"};
        count.header = [](const std::string& name) {
            return name == "X-Tarvik-Version" ? std::string("13") : std::string();
        };
        backendCommands().handle(count);
        EXPECT_EQ(count.answer, "6") << "the records the session " << session << " reaches";
    }
    // So the feed shows no card of another kind, and no tags strip: the application tagged none of the
    // photos, and the tags popup, which that strip opens, is not to be reached from a first start. (The
    // photos were taken after the test's clock: the feed, which ends at the present, shows none of them.)
    auto feed = findSoon<views::Button>(
        [](const views::Button& button) { return button.accessibilityIdentifier() == "feed"; });
    ASSERT_TRUE(feed) << "the bottom bar's feed";
    tap(*feed, 4);
    auto other = find<FeedRegularCell>([](const FeedRegularCell& cell) {
        const auto& card = cell.dataForCell();
        return card && card->dent && card->dent->category() != "image";
    });
    EXPECT_FALSE(other) << "a card of another kind: " << other->dataForCell()->dent->category();
    EXPECT_FALSE(find<TagResultView>()) << "the tags strip";
    picture("first start the feed");
}

}  // namespace
}  // namespace murvel
