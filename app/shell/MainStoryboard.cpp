/*
 * Wires the app's containers and screens together by name. Scenes go into the registry as
 * factories, and the two reveal containers get their children through custom segues called
 * kp_front and kp_rear. A segue holds its destination as a name, so it may be registered before
 * the scene it leads to, as happens below with the first one. The help, banner, credentials and
 * connect screens register themselves through their own classes.
 */
#include "shell/MainStoryboard.h"

#include "shell/ConcealedViewDisabler.h"
#include "shell/MenuViewController.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/StatusBannerViewController.h"
#include "shell/WindowController.h"
#include "shell/help/HelpViewController.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/FacebookConnectFailedViewController.h"
#include "ui/ICloudCredentialsViewController.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {

// The work is done by the perform function, which is why the kind is Custom; the identifier tells
// the container's front from its rear.
views::SegueDefinition setController(const char* identifier, const char* destination) {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = views::SegueKind::Custom;
    segue.destination = destination;
    segue.animated = false;
    segue.perform = KpRevealViewControllerSegueSetController::perform;
    return segue;
}

}  // namespace

void MainStoryboard::registerScenes() {
    // The first scene stands for the whole set: once it is known, nothing below runs again. It
    // must therefore stay among the scenes registered here.
    if (views::Storyboard::hasScene(Name, PrimaryReveal)) return;
    views::Storyboard::registerScene(Name, PrimaryReveal,
                                     [] { return std::make_shared<PrimaryRevealViewController>(); });
    views::Storyboard::setInitialScene(Name, PrimaryReveal);
    views::Storyboard::registerSegue(Name, PrimaryReveal, setController("kp_front", MurvelReveal));

    views::Storyboard::registerScene(Name, MurvelReveal, [] {
        auto container = std::make_shared<MurvelRevealViewController>();
        auto disabler = std::make_shared<ConcealedViewDisabler>();
        // The disabler gets its container before awakeFromNib, the order in which a loaded
        // interface file would connect outlets and then wake its objects.
        disabler->revealViewController = container;
        disabler->awakeFromNib();
        container->concealedViewDisabler = disabler;
        return container;
    });
    views::Storyboard::registerSegue(Name, MurvelReveal, setController("kp_rear", Menu));
    views::Storyboard::registerSegue(Name, MurvelReveal, setController("kp_front", Window));

    views::Storyboard::registerScene(Name, Menu, [] { return std::make_shared<MenuViewController>(); });
    HelpViewController::registerScenes();
    StatusBannerViewController::registerScenes();
    views::Storyboard::registerScene(Name, Window, [] { return std::make_shared<WindowController>(); });
    EMailCredentialsViewController::registerScene(Name);
    ICloudCredentialsViewController::registerScene(Name);
    FacebookConnectFailedViewController::registerScene();
}

}  // namespace murvel
