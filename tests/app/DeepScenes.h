// The scenes that the walk (walk/), breadth first within its minute, does not reliably get to: those that lie
// several touches away from where a person starts (a first start's onboarding pages after the account is
// made among them), the side menu's screens with what opens from them, each with the way a person takes to
// it. The navigation tests (integration/) take each way by the application's own controls and check that
// the scene shows; each test that passes writes the scenes it showed to the run's record of navigation
// (MURVEL_NAVIGATION_RECORD, a file that ctest clears before those tests and that the walk, run after them,
// reads). The walk counts a scene of this table as reached only when the record of the same run has it from
// the test named beside it. DeepScenesTest checks that each test named exists and that each scene of the
// table is registered.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace murvel::test {

struct DeepScene {
    std::string_view scene;  // "storyboard/identifier"
    std::string_view way;   // the touches a person makes, from the start view (or a first start's first page)
    std::string_view test;  // the navigation test that takes that way: "suite.name"
};

inline constexpr DeepScene DeepScenes[] = {
    {"PeopleView/PeoplePopupViewController", "feed > the \"Contacts\" card",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PeopleViewPeoplePopupViewController"},
    {"PeopleView/PeopleViewController", "feed > the \"Contacts\" card",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PeopleViewPeoplePopupViewController"},
    {"PeopleView/MergeContactViewController",
     "feed > the \"Contacts\" card > \"Select\" > two persons > \"Merge\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PeopleViewMergeContactViewController"},
    {"TagsView/TagViewController", "feed > the tags strip's button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/TagsViewTagViewController"},
    // Only where the records reached carry tags: a first start's own photos carry none, so only the start
    // signed in to the sample account shows the strip (FirstStartNavigationTest checks that a first start
    // does not).
    {"TagsView/TagPopupViewController", "feed > the tags strip's button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/TagsViewTagViewController"},
    {"TopicsView/ImageAndTitleChooserViewController",
     "topics > the multi-select button > a topic > the bar's edit button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/TopicsViewImageAndTitleChooserViewController"},
    {"TopicsView/TopicsSaveMessageBox", "topics > the multi-select button > a topic > the bar's save button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/TopicsViewTopicsSaveMessageBox"},
    {"TopicsView/TopicsDeleteMessageBox",
     "topics > the multi-select button > a topic > the bar's delete button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/TopicsViewTopicsDeleteMessageBox"},
    {"WheelsActionView/TopicsSavedViewController",
     "feed > long press on the first card > the wheel's add disc > \"Create a topic\" > \"Save\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/WheelsActionViewTopicsSavedViewController"},
    {"Main/EMailCredentialsViewController", "side menu \"Apps\" > Mail's add button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/MainEMailCredentialsViewController"},
    {"Main/ICloudCredentialsViewController", "side menu \"Apps\" > iCloud's add button",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/MainICloudCredentialsViewController"},
    {"Account/PinCodeProtectViewController",
     "side menu \"Account\" > the PIN switch > a PIN, twice > five minutes away from the application",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/AccountPinCodeProtectViewController"},
    {"Account/NoAttemptsLeftViewController",
     "side menu \"Account\" > the PIN switch > a PIN, twice > five minutes away > a wrong PIN, five times",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/AccountNoAttemptsLeftViewController"},
    {"OnboardingV3/OnboardingV3PrivacyViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\"",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingV3Apps1ViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > \"Continue\"",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingV3Apps2ViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > \"Continue\" > "
     "Photos on > \"Continue\"",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingV3Apps3ViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > ... Photos on "
     "> \"Continue\" twice",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingLoadingDataViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > ... Photos on "
     "> \"Continue\" three times",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingAskNotificationViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > ... Photos on "
     "> \"Continue\" four times",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingV3SlidesViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > ... \"Yes, "
     "notify me\"",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/OnboardingSlidesDoneViewController",
     "first start > \"Get started\" > an e-mail, a password, the terms > \"Create account\" > ... \"Yes, "
     "notify me\" > \"Skip\"",
     "FirstStartNavigationTest.TheOnboardingMakesAnAccountAndOpensTheArchive"},
    {"OnboardingV3/LoginOrCreateAccountViewController", "side menu \"Account\" > \"Log out\" > \"Log out\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/OnboardingV3LoginOrCreateAccountViewController"},
    {"Main/Apps", "side menu \"Apps\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/AppsAppsViewController"},
    {"Apps/AppsViewController", "side menu \"Apps\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/AppsAppsViewController"},
    {"Main/Settings", "side menu \"Settings\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/SettingsPreferencesViewController"},
    {"Settings/PreferencesViewController", "side menu \"Settings\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/SettingsPreferencesViewController"},
    {"Main/Statistics", "side menu \"Statistics\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/StatisticsStatisticsRootViewController"},
    {"Statistics/StatisticsRootViewController", "side menu \"Statistics\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/StatisticsStatisticsRootViewController"},
    {"Main/Help", "side menu \"Help\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/HelpHelpViewController"},
    {"Help/HelpViewController", "side menu \"Help\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/HelpHelpViewController"},
    {"Help/HelpConfirmTooltipsViewController", "side menu \"Help\" > \"Restart all tips\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/HelpHelpConfirmTooltipsViewController"},
    {"OnboardingV3/IntroScreens", "side menu \"Help\" > \"Show the intro again\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/OnboardingV3IntroScreens"},
    {"Main/Pinmarks", "side menu \"Pinmarks\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksListViewController"},
    {"Pinmarks/PinmarksListViewController", "side menu \"Pinmarks\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksListViewController"},
    {"Pinmarks/PinmarksDetailViewController", "side menu \"Pinmarks\" > a pinmark",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksDetailViewController"},
    {"Pinmarks/PinmarksCategoriesViewController", "side menu \"Pinmarks\" > \"+  Add a pinmark\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksCategoriesViewController"},
    {"Pinmarks/PinmarksCreateVehicleViewController",
     "side menu \"Pinmarks\" > \"+  Add a pinmark\" > \"A vehicle\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksCreateVehicleViewController"},
    {"Pinmarks/PinmarksCreateResidenceViewController",
     "side menu \"Pinmarks\" > \"+  Add a pinmark\" > \"A residence\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksCreateResidenceViewController"},
    {"Pinmarks/PinmarksCreateViewController",
     "side menu \"Pinmarks\" > \"+  Add a pinmark\" > \"Something else\"",
     "Ways/ScenesByTheirControls.AreReachedFromTheStart/PinmarksPinmarksCreateViewController"},
    {"Main/MailDentViewController", "feed > a mail's card (read on down the list)",
     "FeedViewersNavigationTest.ATapOnACardOpensItsRecordInTheViewerOfItsKind"},
    {"Main/HtmlDentViewController", "feed > a note's card (read on down the list)",
     "FeedViewersNavigationTest.ATapOnACardOpensItsRecordInTheViewerOfItsKind"},
    {"Main/ContactDentViewController", "feed > a contact's card (read on down the list)",
     "FeedViewersNavigationTest.ATapOnACardOpensItsRecordInTheViewerOfItsKind"},
    {"Main/MusicDentViewController",
     "feed > the category menu: music alone > a listening session's card > a play's card",
     "FeedViewersNavigationTest.ASessionsFeedOpensAPlayInTheMusicViewer"},
    {"FeedV2View/EditTag", "feed > the sub-menu's tag view > a card's tag button",
     "FeedEditorsNavigationTest.ACardsTagButtonOpensTheTagEditorForItsRecord"},
    {"FeedV2View/MultiEditTag", "feed > the multi-select button > a card > the bar's tag button",
     "FeedEditorsNavigationTest.TheMultiSelectBarTagsOrHidesTheMarkedCards"},
    {"Main/HideDentConfirmationViewController",
     "feed > the multi-select button > a card > the bar's hide button",
     "FeedEditorsNavigationTest.TheMultiSelectBarTagsOrHidesTheMarkedCards"},
    {"WheelsActionView/ActionView2Controller",
     "feed > the category menu: music alone > long press on a listening session's card",
     "FeedEditorsNavigationTest.TheWheelOfAListeningSessionMakesAPlaylistOfIt"},
    {"WheelsActionView/SlidingActionMenuViewController",
     "feed > the category menu: music alone > long press on a listening session's card > the wheel's add "
     "disc",
     "FeedEditorsNavigationTest.TheWheelOfAListeningSessionMakesAPlaylistOfIt"},
    {"WheelsActionView/ConfirmPlaylistNameViewController",
     "feed > the category menu: music alone > long press on a listening session's card > the wheel's add "
     "disc > \"Create a playlist\"",
     "FeedEditorsNavigationTest.TheWheelOfAListeningSessionMakesAPlaylistOfIt"},
    {"SimpleView/SimpleViewController", "feed > the sub-menu's tag view > a card's tag > \"older\"",
     "OlderListNavigationTest.ATagsFeedLeadsToTheOlderListAndItsEditors"},
    {"SimpleView/EditTag", "feed > the sub-menu's tag view > a card's tag > \"older\" > a card's tags",
     "OlderListNavigationTest.ATagsFeedLeadsToTheOlderListAndItsEditors"},
    {"SimpleView/MultiEditTag",
     "feed > the sub-menu's tag view > a card's tag > \"older\" > the multi-select button > a card's mark > "
     "the bar's tag button",
     "OlderListNavigationTest.ATagsFeedLeadsToTheOlderListAndItsEditors"},
};

inline const DeepScene* deepScene(std::string_view scene) {
    for (const auto& entry : DeepScenes)
        if (entry.scene == scene) return &entry;
    return nullptr;
}

// The file of this run's record of navigation, when the run keeps one.
inline std::optional<std::filesystem::path> navigationRecord() {
    const char* path = std::getenv("MURVEL_NAVIGATION_RECORD");
    if (!path || !*path) return std::nullopt;
    return std::filesystem::path(path);
}

// Notes in the run's record that the navigation test `test` showed `scene` (one line, appended: the tests
// of a run write side by side).
inline void recordShown(std::string_view scene, std::string_view test) {
    auto path = navigationRecord();
    if (!path) return;
    std::ofstream record(*path, std::ios::app);
    record << (std::string(scene) + "\t" + std::string(test) + "\n") << std::flush;
}

// The scenes of the table that this run's record has from the test the table names for each.
inline std::set<std::string> scenesShownByTheirTests() {
    std::set<std::string> shown;
    auto path = navigationRecord();
    if (!path) return shown;
    std::ifstream record(*path);
    for (std::string line; std::getline(record, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string scene = line.substr(0, tab);
        if (auto entry = deepScene(scene); entry && entry->test == line.substr(tab + 1)) shown.insert(scene);
    }
    return shown;
}

}  // namespace murvel::test
