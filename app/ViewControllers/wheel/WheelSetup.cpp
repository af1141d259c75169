#include "ViewControllers/wheel/WheelSetup.h"

#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installWheelScenes() {
    const char* storyboard = SlidingActionMenuViewController::kStoryboard;
    views::Storyboard::registerScene(storyboard, SlidingActionMenuViewController::kSceneIdentifier,
                                     [] { return std::make_shared<SlidingActionMenuViewController>(); });
    views::Storyboard::registerScene(storyboard, ConfirmPlaylistNameViewController::kSceneIdentifier,
                                     [] { return std::make_shared<ConfirmPlaylistNameViewController>(); });
    // The feed presents the hide confirmation from its own storyboard.
    views::Storyboard::registerScene("Main", HideDentConfirmationViewController::kSceneIdentifier,
                                     [] { return std::make_shared<HideDentConfirmationViewController>(); });
}

}  // namespace murvel
