/*
 * Describes the onboarding storyboard in code: which class builds a scene, and which segues embed,
 * present or unwind between scenes. The helpers at the top fix the storyboard's name, so a
 * registration supplies just its own identifiers and its factory or container. No controller is
 * built during registration; the lambdas make one when they are called. registerOnboardingScenes
 * ties it together, scenes first and then the segues that refer to them by name.
 */
#include "ViewControllers/onboarding/OnboardingSetup.h"

#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/onboarding/OnboardingV3AppsViewController.h"
#include "ViewControllers/onboarding/OnboardingV3LandingViewController.h"
#include "ViewControllers/onboarding/OnboardingV3PrivacyViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SlidesViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

constexpr const char* Board = OnboardingV3SupervisorViewController::StoryboardName;

// A container tag links the embedded page to the view that holds it, so the number passed here has
// to be the one the source scene gives that container.
void onboardingEmbed(const char* source, const char* identifier, const char* destination, int containerTag) {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = views::SegueKind::Embed;
    segue.destination = destination;
    segue.containerTag = containerTag;
    views::Storyboard::registerSegue(Board, source, segue);
}

template <class Controller>
void onboardingScene(const char* identifier) {
    views::Storyboard::registerScene(Board, identifier, [] { return std::make_shared<Controller>(); });
}

// The three apps pages share one class and differ by the set name. The lambda keeps the bare
// pointer, so the name must outlive the registration, as a string literal does.
void appsScene(const char* identifier, const char* set) {
    views::Storyboard::registerScene(Board, identifier,
                                     [set] { return std::make_shared<OnboardingV3AppsViewController>(set); });
}

void slidesEmbeds(const char* scene) {
    using Slides = OnboardingV3SlidesViewController;
    onboardingEmbed(scene, "OnboardingLoadingData", OnboardingLoadingDataViewController::SceneName,
                    Slides::FirstPageTag);
    // The offset from FirstPageTag is the slide's position: these embeds fill positions 0, 1 and
    // 6, and no scene is embedded here for 2 to 5.
    onboardingEmbed(scene, "OnboardingAskNotification", OnboardingAskNotificationViewController::SceneName,
                    Slides::FirstPageTag + 1);
    onboardingEmbed(scene, "OnboardingSlidesDoneSegue", OnboardingSlidesDoneViewController::SceneName,
                    Slides::FirstPageTag + 6);
}

}  // namespace

void registerOnboardingScenes() {
    registerAccountScenes();  // the account page and the log-in host share the storyboard
    using Pager = OnboardingV3SupervisorViewController;
    // A second call stops here, so the scenes and segues below are registered once. The pager's
    // scene stands for the whole set, which is why it is the one tested and the first one
    // registered.
    if (views::Storyboard::hasScene(Board, Pager::SceneName)) return;
    onboardingScene<Pager>(Pager::SceneName);
    views::Storyboard::setInitialScene(Board, Pager::SceneName);
    onboardingScene<OnboardingV3LandingViewController>(OnboardingV3LandingViewController::SceneName);
    onboardingScene<OnboardingV3PrivacyViewController>(OnboardingV3PrivacyViewController::SceneName);
    onboardingScene<OnboardingManifestoViewController>(OnboardingManifestoViewController::SceneName);
    appsScene("OnboardingV3Apps1ViewController", "images");
    appsScene("OnboardingV3Apps2ViewController", "music");
    appsScene("OnboardingV3Apps3ViewController", "location");
    onboardingScene<OnboardingV3SlidesViewController>(OnboardingV3SlidesViewController::SceneName);
    // The browse scene is the same slides class with browseMode switched on before anyone else
    // sees the object, so its loading code can already rely on the flag.
    views::Storyboard::registerScene(Board, OnboardingV3SlidesViewController::BrowseSceneName, [] {
        auto slides = std::make_shared<OnboardingV3SlidesViewController>();
        slides->browseMode = true;
        return slides;
    });
    onboardingScene<OnboardingLoadingDataViewController>(OnboardingLoadingDataViewController::SceneName);
    onboardingScene<OnboardingAskNotificationViewController>(
        OnboardingAskNotificationViewController::SceneName);
    onboardingScene<OnboardingSlidesDoneViewController>(OnboardingSlidesDoneViewController::SceneName);

    const std::pair<const char*, const char*> pages[] = {
        {"OnboardingV3Landing", OnboardingV3LandingViewController::SceneName},
        {"OnboardingV3Account", OnboardingV3AccountViewController::SceneName},
        {"OnboardingV3Privacy", OnboardingV3PrivacyViewController::SceneName},
        {"OnboardingV3Apps1", "OnboardingV3Apps1ViewController"},
        {"OnboardingV3Apps2", "OnboardingV3Apps2ViewController"},
        {"OnboardingV3Apps3", "OnboardingV3Apps3ViewController"},
        {"OnboardingV3Slides", OnboardingV3SlidesViewController::SceneName},
    };
    // The page number comes from the pager's own segue table, and the container tag is that number
    // added to FirstContainerTag. A page added to the list above therefore needs an entry under
    // the same identifier in that table.
    for (const auto& [identifier, destination] : pages)
        onboardingEmbed(Pager::SceneName, identifier, destination,
                        Pager::FirstContainerTag + Pager::segueTable().at(identifier));
    slidesEmbeds(OnboardingV3SlidesViewController::SceneName);

    views::SegueDefinition manifesto;
    manifesto.identifier = OnboardingV3PrivacyViewController::ManifestoSegue;
    manifesto.kind = views::SegueKind::Present;
    manifesto.destination = OnboardingManifestoViewController::SceneName;
    views::Storyboard::registerSegue(Board, OnboardingV3PrivacyViewController::SceneName, manifesto);
    // An unwind segue names an action instead of a destination: leaving the manifesto leads back
    // to the privacy page that declares UnwindAction.
    views::SegueDefinition unwind;
    unwind.identifier = OnboardingManifestoViewController::UnwindSegue;
    unwind.kind = views::SegueKind::Unwind;
    unwind.unwindAction = OnboardingV3PrivacyViewController::UnwindAction;
    views::Storyboard::registerSegue(Board, OnboardingManifestoViewController::SceneName, unwind);
}

}  // namespace murvel
