// The first start on a device, by the onboarding's own controls: an account made, Photos switched on and
// the pages that follow, up to the page that opens the archive.
#include <gtest/gtest.h>

#include <string>

#include "RunningApplication.h"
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
}

}  // namespace
}  // namespace murvel
