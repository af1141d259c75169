/*
 * Makes three screens reachable from the side menu by entering them in the storyboard registry
 * under their own storyboard names. Each screen becomes the initial scene of its storyboard, and
 * "Main" gets a scene that opens that storyboard and a menu segue leading to it. Registration must
 * come before the menu performs one of these segues.
 */
#include "ViewControllers/settings/SettingsSetup.h"

#include "ViewControllers/apps/AppsViewController.h"
#include "ViewControllers/settings/PreferencesViewController.h"
#include "ViewControllers/settings/StatisticsViewController.h"
#include "shell/ContainerSegues.h"
#include "shell/MenuViewController.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// The storyboard name ties the steps together: for "Settings", "Main" gets a scene called
// "Settings", which is also the segue's destination. The lambda keeps only the pointer, so the
// name must outlive the registration, as the classes' constants do.
template <class Controller>
void screenScene(const char* storyboard, const char* scene, const char* menuSegue) {
    // A repeated call stops here, so no scene or segue is registered twice.
    if (views::Storyboard::hasScene(storyboard, scene)) return;
    views::Storyboard::registerScene(storyboard, scene, [] { return std::make_shared<Controller>(); });
    views::Storyboard::setInitialScene(storyboard, scene);
    // The side menu slides the screen in over everything, as it does the account screen.
    views::Storyboard::registerScene(
        "Main", storyboard, [storyboard] { return views::Storyboard(storyboard).instantiateInitial(); });
    views::SegueDefinition segue;
    segue.identifier = menuSegue;
    segue.kind = views::SegueKind::Custom;
    segue.destination = storyboard;
    segue.perform = AuxillaryViewControllerSeguePushController::perform;
    views::Storyboard::registerSegue("Main", "MenuViewController", segue);
}

}  // namespace

void registerSettingsScenes() {
    screenScene<PreferencesViewController>(PreferencesViewController::StoryboardName,
                                           PreferencesViewController::SceneName,
                                           MenuViewController::SettingsSegue);
    screenScene<StatisticsRootViewController>(StatisticsRootViewController::StoryboardName,
                                              StatisticsRootViewController::SceneName,
                                              MenuViewController::StatisticsSegue);
    screenScene<AppsViewController>(AppsViewController::StoryboardName, AppsViewController::SceneName,
                                    MenuViewController::AppsSegue);
}

void installSettingsScreens() {
    registerSettingsScenes();
}

}  // namespace murvel
