// Onboarding: the welcome page (and its video overlay), the account, privacy and manifesto pages, the three
// apps pages, the intro slides from the loading screen to the done screen, and the slides in browse mode.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "Providers/ProvidersManager.h"
#include "ViewControllers/onboarding/OnboardingSetup.h"
#include "ViewControllers/onboarding/OnboardingV3AppsViewController.h"
#include "ViewControllers/onboarding/OnboardingV3LandingViewController.h"
#include "ViewControllers/onboarding/OnboardingV3PrivacyViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SlidesViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "base/UserDefaults.h"
#include "ui/VideoView.h"
#include "views/Storyboard.h"

namespace page_Onboarding {

using namespace murvel;
using Pager = OnboardingV3SupervisorViewController;

// The pager resumed at `stage`, on the window; the stored stage is put back afterwards.
std::shared_ptr<Pager> pagerAt(lookbook::Stage& stage, const char* stageName,
                               const char* subStage = nullptr) {
    // The order matters: old scenes go, the onboarding scenes come in, the slides' process-wide
    // state is reset, and the stage is stored, all before the pager is created, because it resumes
    // from the stored stage.
    views::Storyboard::clearRegistry();
    registerOnboardingScenes();
    OnboardingV3SlidesViewController::resetProcessStateForTesting();
    Pager::setOnboardStage(stageName);
    // A sub-stage is given only for the slides, where it is the slide's number as text.
    if (subStage) Pager::setOnboardStage(stageName, subStage);
    // The cast gives null if the storyboard's initial scene is not a Pager. Callers use the result
    // without a check, so the registered scenes have to keep to that type.
    auto pager =
        std::dynamic_pointer_cast<Pager>(views::Storyboard(Pager::StoryboardName).instantiateInitial());
    stage.window->setRootViewController(pager);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    // Lets the entrance run out, so a page that only wants the settled screen needs no wait of its
    // own.
    stage.advance(3);
    return pager;
}

// The stage is stored outside the pager and would otherwise carry over to whatever runs next.
// Pages call this last, because it also empties the scene registry.
void done(lookbook::Stage&) {
    Pager::setOnboardStage("onboardingDone");
    views::Storyboard::clearRegistry();
}

// The apps pages list their sources once the registry has the sample archive's lists.
void loadProviders(lookbook::Stage& stage) {
    // Needs a LiveBackend in the caller's scope to answer the fetch. It is called before pagerAt,
    // so the lists are already there when the apps page is built.
    ProvidersManager::getSingletonInstance().fetchProviders();
    stage.runUntilIdle();
    stage.advance(1);
}

// Returns null if the stage has no page or its page is of another type. Callers use the result
// directly, so the template argument has to fit the stage name: the slides controller for
// "slides", the privacy controller for "privacy".
template <class Page>
std::shared_ptr<Page> pageOf(Pager& pager, const char* stage) {
    return std::dynamic_pointer_cast<Page>(pager.pageViewControllerForStageName(stage));
}

std::shared_ptr<OnboardingV3SlidesViewController> slidesAt(lookbook::Stage& stage, int slidePage) {
    // The temporary string lives until the end of this statement, so the pointer is valid for the
    // whole call to pagerAt, but must not be kept longer.
    auto pager = pagerAt(stage, "slides", std::to_string(slidePage).c_str());
    auto slides = pageOf<OnboardingV3SlidesViewController>(*pager, "slides");
    // Comes on top of the 3 seconds in pagerAt, so a slide has had 43 seconds when the picture is
    // taken.
    stage.advance(40);  // a third of the progress, and the tooltip of a slide
    return slides;
}

lookbook::Page welcome("onboarding-welcome", "Onboarding: the welcome page after its entrance",
                       [](lookbook::Stage& stage) {
                           pagerAt(stage, "splash");
                           done(stage);
                       });

lookbook::Page welcomeVideo("onboarding-welcome-video",
                            "Onboarding: the introduction video's overlay while it loads",
                            [](lookbook::Stage& stage) {
                                auto pager = pagerAt(stage, "splash");
                                auto welcome = pageOf<OnboardingV3LandingViewController>(*pager, "splash");
                                // The button opens the overlay. The factory is put in after the
                                // press but before the clock moves, so a player asked for during
                                // the next 1.5 seconds comes from it.
                                welcome->learnMoreButtonPressed();
                                // A player that is still loading: the overlay waits on it.
                                welcome->videoView()->setPlayerFactory([](const std::string& url) {
                                    return std::make_shared<device::VideoPlayer>(url);
                                });
                                stage.advance(1.5);
                                done(stage);
                            });

lookbook::Page account("onboarding-account", "Onboarding: the account page in the pager",
                       [](lookbook::Stage& stage) {
                           pagerAt(stage, "account");
                           done(stage);
                       });

lookbook::Page privacy("onboarding-privacy", "Onboarding: the privacy page", [](lookbook::Stage& stage) {
    pagerAt(stage, "privacy");
    done(stage);
});

lookbook::Page privacyBack(
    "onboarding-privacy-back", "Onboarding: going back from privacy asks before logging out",
    [](lookbook::Stage& stage) {
        auto pager = pagerAt(stage, "privacy");
        // Calls the button's handler directly on the page inside the pager. The second that
        // follows leaves time for the question to appear.
        pageOf<OnboardingV3PrivacyViewController>(*pager, "privacy")->backButtonPressed();
        stage.advance(1);
        done(stage);
    });

lookbook::Page manifesto("onboarding-manifesto", "Onboarding: the manifesto", [](lookbook::Stage& stage) {
    auto pager = pagerAt(stage, "privacy");
    // The manifesto has no stage of its own here: it is reached from the privacy page, through the
    // handler of that page's button.
    pageOf<OnboardingV3PrivacyViewController>(*pager, "privacy")->manifestoButtonPressed();
    stage.advance(1);
    done(stage);
});

lookbook::Page photos("onboarding-apps-photos", "Onboarding: the photo sources", [](lookbook::Stage& stage) {
    // Declared first so that it outlives everything below: it answers both the fetch of the
    // sources and whatever the page asks for while it is shown.
    lookbook::LiveBackend live;
    loadProviders(stage);
    pagerAt(stage, "images");
    done(stage);
});

// The sample archive's account has a music service connected, so continue goes on here: the hint for
// continuing without a photo or music source is shown on its own.
lookbook::Page music("onboarding-apps-music", "Onboarding: the music sources", [](lookbook::Stage& stage) {
    lookbook::LiveBackend live;
    loadProviders(stage);
    pagerAt(stage, "music");
    done(stage);
});

lookbook::Page places("onboarding-apps-places",
                      "Onboarding: the places page after a log-in (with its start button)",
                      [](lookbook::Stage& stage) {
                          lookbook::LiveBackend live;
                          loadProviders(stage);
                          auto pager = pagerAt(stage, "locations");
                          // Log-in mode is switched on once the page is already up, so the clock
                          // moves for another second to let the change show.
                          pager->setLoginMode(true);
                          stage.advance(1);
                          done(stage);
                      });

lookbook::Page loading("onboarding-slides-loading", "Onboarding: the loading screen with the progress bar",
                       [](lookbook::Stage& stage) {
                           // The slides are numbered from 0, the loading screen, to 6, the done
                           // screen. The pages below differ only in that number, so a new slide in
                           // between shifts the ones after it.
                           slidesAt(stage, 0);
                           done(stage);
                       });

lookbook::Page notification("onboarding-slides-notifications", "Onboarding: may we notify you?",
                            [](lookbook::Stage& stage) {
                                slidesAt(stage, 1);
                                done(stage);
                            });

lookbook::Page topics("onboarding-slides-topics", "Onboarding: the slide on topics with its tooltip",
                      [](lookbook::Stage& stage) {
                          slidesAt(stage, 2);
                          done(stage);
                      });

lookbook::Page feed("onboarding-slides-feed", "Onboarding: the slide on the feed",
                    [](lookbook::Stage& stage) {
                        slidesAt(stage, 3);
                        done(stage);
                    });

lookbook::Page placesSlide("onboarding-slides-places", "Onboarding: the slide on places",
                           [](lookbook::Stage& stage) {
                               slidesAt(stage, 4);
                               done(stage);
                           });

lookbook::Page timeline("onboarding-slides-timeline", "Onboarding: the slide on the timeline",
                        [](lookbook::Stage& stage) {
                            slidesAt(stage, 5);
                            done(stage);
                        });

lookbook::Page doneScreen("onboarding-slides-done", "Onboarding: the done screen while content still loads",
                          [](lookbook::Stage& stage) {
                              // The highest slide number used here. It is reached by resuming
                              // there, not by walking through the slides before it, so it does not
                              // depend on the earlier pages having run.
                              slidesAt(stage, 6);
                              done(stage);
                          });

lookbook::Page browse("intro-slides-browse", "The intro slides opened from the help screen",
                      [](lookbook::Stage& stage) {
                          // Does not use pagerAt, since browse mode has no pager and no stored
                          // stage to resume from: the slides controller itself becomes the
                          // window's root. The registry and the slides' process-wide state still
                          // have to be prepared in the same order.
                          views::Storyboard::clearRegistry();
                          registerOnboardingScenes();
                          OnboardingV3SlidesViewController::resetProcessStateForTesting();
                          auto slides = views::Storyboard(Pager::StoryboardName)
                                            .instantiate(OnboardingV3SlidesViewController::BrowseSceneName);
                          stage.window->setRootViewController(slides);
                          stage.runUntilIdle();
                          stage.advance(2);
                          // No stage was set on this page, but done still stores the finished one
                          // and clears the scenes registered above.
                          done(stage);
                      });

}  // namespace page_Onboarding
