/*
 * Teaches the storyboard registry how to make the controllers of the wheel's dialogs. Each scene
 * is entered under a storyboard name and a scene identifier with a function that builds its
 * controller, so nothing is constructed at registration. It has to run before one of these scenes
 * is asked for by its identifier.
 */
#include "ViewControllers/wheel/WheelSetup.h"

#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/TopicsSavedViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

void installWheelScenes() {
    // The sliding menu's storyboard name is shared by the first four scenes and the segue, so they
    // must be looked up under that name.
    const char* storyboard = SlidingActionMenuViewController::kStoryboard;
    views::Storyboard::registerScene(storyboard, WheelActionView2Controller::kSceneIdentifier,
                                     [] { return std::make_shared<WheelActionView2Controller>(); });
    views::Storyboard::registerScene(storyboard, SlidingActionMenuViewController::kSceneIdentifier,
                                     [] { return std::make_shared<SlidingActionMenuViewController>(); });
    views::Storyboard::registerScene(storyboard, ConfirmPlaylistNameViewController::kSceneIdentifier,
                                     [] { return std::make_shared<ConfirmPlaylistNameViewController>(); });
    views::Storyboard::registerScene(storyboard, SlidingActionMenuViewController::kTopicsSavedScene,
                                     [] { return std::make_shared<TopicsSavedViewController>(); });
    // The way out of the saved-topics scene: an unwind segue, which goes back to a controller
    // already on display and creates none. Identifier and action name come from the scene's own
    // controller, so both sides use the same text.
    views::SegueDefinition done;
    done.identifier = TopicsSavedViewController::DoneSegue;
    done.kind = views::SegueKind::Unwind;
    done.unwindAction = TopicsSavedViewController::DoneAction;
    views::Storyboard::registerSegue(storyboard, SlidingActionMenuViewController::kTopicsSavedScene, done);
    // This chooser names its own storyboard instead of using the shared one.
    views::Storyboard::registerScene(ImageAndTitleChooserViewController::kStoryboard,
                                     ImageAndTitleChooserViewController::kSceneIdentifier,
                                     [] { return std::make_shared<ImageAndTitleChooserViewController>(); });
    // The feed presents the hide confirmation from its own storyboard.
    views::Storyboard::registerScene("Main", HideDentConfirmationViewController::kSceneIdentifier,
                                     [] { return std::make_shared<HideDentConfirmationViewController>(); });
}

}  // namespace murvel
