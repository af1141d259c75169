// The launch screen's stages over the shell: the beating logo, the "Please wait" pill after a tap, the
// onboarding colour growing over the screen, and the start view once start-up has gone far enough.
#include <functional>

#include "ApplicationHooks.h"
#include "InProcessBackend.h"
#include "LookBook.h"
#include "PrimaryViewStandIns.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/tags/TagsSetup.h"
#include "ViewControllers/timeline/TimelineSetup.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/wheel/WheelSetup.h"
#include "model/CheckPointSupervisor.h"
#include "shell/LaunchScreenExtender.h"
#include "shell/LaunchView.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"

namespace page_Launch {

// The shell with the launch screen attached as a fresh start attaches it.
std::shared_ptr<murvel::LaunchView> launchOverShell(lookbook::Stage& stage,
                                                    const std::function<void()>& install = nullptr) {
    auto& extender = murvel::LaunchScreenExtender::getSingletonInstance();
    extender.resetForTesting();
    murvel::CheckPointSupervisor::getSingletonInstance().reset();
    murvel::installHooks(murvel::applicationHooks());
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    if (install) install();
    murvel::test::registerPrimaryViewStandIns();
    auto root = views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial();
    stage.window->setRootViewController(root);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    murvel::ShellHooks::installed().launchScreenFirstTime = [] { return false; };
    return extender.launchView();
}

void finish(lookbook::Stage&) {
    views::Storyboard::clearRegistry();
    murvel::CheckPointSupervisor::getSingletonInstance().reset();
}

lookbook::Page logo("launch", "The launch screen: the beating logo over the start-up",
                    [](lookbook::Stage& stage) {
                        launchOverShell(stage);
                        stage.advance(0.5);
                        finish(stage);
                    });

lookbook::Page wait("launch-wait", "The launch screen after a tap: \"Please wait\"",
                    [](lookbook::Stage& stage) {
                        if (auto launch = launchOverShell(stage)) {
                            stage.advance(0.5);
                            launch->tapToContinueButtonTapped();
                            stage.advance(1.5);
                        }
                        finish(stage);
                    });

lookbook::Page pink("launch-onboarding", "The launch screen turning to the onboarding colour",
                    [](lookbook::Stage& stage) {
                        launchOverShell(stage);
                        stage.advance(0.5);
                        murvel::LaunchScreenExtender::getSingletonInstance().transitionToPink(nullptr);
                        stage.advance(0.5);
                        finish(stage);
                    });

lookbook::Page start("launch-start-view", "The start view once the launch screen has faded away",
                     [](lookbook::Stage& stage) {
                         // Signed in to the sample archive: the start view shows what it holds.
                         lookbook::LiveBackend live;
                         launchOverShell(stage, [] {
                             // Whichever of the primary views the account starts on.
                             murvel::installWheelScenes();
                             murvel::installFeed();
                             murvel::installPeople();
                             murvel::installTimeline();
                             murvel::installPlaces();
                             murvel::installTags();
                             murvel::installTopics();
                         });
                         auto& checkpoints = murvel::CheckPointSupervisor::getSingletonInstance();
                         checkpoints.setCheckPointReached("loginDone");
                         checkpoints.setCheckPointReached("preferencesLoaded");
                         stage.advance(8);  // the fade, then the start view's load and its layout settling
                         finish(stage);
                     });

}  // namespace page_Launch
