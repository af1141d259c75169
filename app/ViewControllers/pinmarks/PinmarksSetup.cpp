/*
 * Registers the pinmark screens and the routes between them with the storyboard registry, so that
 * screens can be made by name and segues followed by identifier. The list is the board's initial
 * scene and leads to the detail screen or the categories, and both of those lead on to the same
 * three create screens. The "Main" board gets a scene that opens this board at its initial scene,
 * with a custom segue from the menu. Checks for scenes already present keep a second call from
 * registering the same ones again.
 */
#include "ViewControllers/pinmarks/PinmarksSetup.h"

#include "ViewControllers/pinmarks/PinmarksCategoriesViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateResidenceViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateVehicleViewController.h"
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"
#include "ViewControllers/pinmarks/PinmarksListViewController.h"
#include "device/DesktopFolders.h"
#include "device/ImagePickerController.h"
#include "shell/ContainerSegues.h"
#include "shell/MenuViewController.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// Registers a factory rather than a controller: a fresh `Controller` is built when the lambda
// runs, and none at set-up.
template <class Controller>
void pinmarkScene(const char* identifier) {
    views::Storyboard::registerScene(PinmarksListViewController::kStoryboard, identifier,
                                     [] { return std::make_shared<Controller>(); });
}

// Both ends are scene identifiers on the pinmark board, so a route that starts on another board
// has to be registered by hand, as the menu's is below.
void present(const char* from, const char* identifier, const char* destination) {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = views::SegueKind::Present;
    segue.destination = destination;
    views::Storyboard::registerSegue(PinmarksListViewController::kStoryboard, from, segue);
}

}  // namespace

void installPinmarkScreens() {
    const char* board = PinmarksListViewController::kStoryboard;
    // The list scene stands for the whole block: once it is registered, the other scenes and
    // segues here are taken as registered too.
    if (!views::Storyboard::hasScene(board, PinmarksListViewController::kSceneIdentifier)) {
        pinmarkScene<PinmarksListViewController>(PinmarksListViewController::kSceneIdentifier);
        views::Storyboard::setInitialScene(board, PinmarksListViewController::kSceneIdentifier);
        pinmarkScene<PinmarksDetailViewController>(PinmarksDetailViewController::kSceneIdentifier);
        pinmarkScene<PinmarksCategoriesViewController>(PinmarksCategoriesViewController::kSceneIdentifier);
        pinmarkScene<PinmarksCreateViewController>(PinmarksCreateViewController::kSceneIdentifier);
        pinmarkScene<PinmarksCreateVehicleViewController>(
            PinmarksCreateVehicleViewController::kSceneIdentifier);
        pinmarkScene<PinmarksCreateResidenceViewController>(
            PinmarksCreateResidenceViewController::kSceneIdentifier);
        const char* list = PinmarksListViewController::kSceneIdentifier;
        const char* detail = PinmarksDetailViewController::kSceneIdentifier;
        const char* categories = PinmarksCategoriesViewController::kSceneIdentifier;
        present(list, PinmarksListViewController::DetailSegue, detail);
        present(list, PinmarksListViewController::AddSegue, categories);
        present(categories, PinmarksCategoriesViewController::VehicleSegue,
                PinmarksCreateVehicleViewController::kSceneIdentifier);
        present(categories, PinmarksCategoriesViewController::ResidenceSegue,
                PinmarksCreateResidenceViewController::kSceneIdentifier);
        present(categories, PinmarksCategoriesViewController::OtherSegue,
                PinmarksCreateViewController::kSceneIdentifier);
        // Editing goes to the same scenes as creating. The segues are registered again because a
        // segue belongs to the scene it starts from.
        present(detail, PinmarksDetailViewController::EditVehicleSegue,
                PinmarksCreateVehicleViewController::kSceneIdentifier);
        present(detail, PinmarksDetailViewController::EditResidenceSegue,
                PinmarksCreateResidenceViewController::kSceneIdentifier);
        present(detail, PinmarksDetailViewController::EditSegue,
                PinmarksCreateViewController::kSceneIdentifier);
    }
    // The side menu slides the list in over everything, as it does the help screen.
    if (!views::Storyboard::hasScene("Main", board)) {
        // The lambda copies the pointer and not the text, so the name has to live as long as the
        // registration.
        views::Storyboard::registerScene("Main", board,
                                         [board] { return views::Storyboard(board).instantiateInitial(); });
        views::SegueDefinition segue;
        segue.identifier = MenuViewController::PinmarksSegue;
        segue.kind = views::SegueKind::Custom;
        segue.destination = board;
        segue.perform = AuxillaryViewControllerSeguePushController::perform;
        views::Storyboard::registerSegue("Main", "MenuViewController", segue);
    }
    // Outside both checks, so this runs on each call. The folder lookup belongs to the lambda and
    // happens when that is run.
    device::ImagePickerController::setDefaultLibrary([] {
        return std::make_shared<device::FolderPhotoLibrary>(device::DesktopFolders::storeFor("photosFolder"));
    });
}

}  // namespace murvel
