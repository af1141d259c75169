// The help screen: folded and unfolded, a tutorial video in its overlay, and the confirmation that brings
// the first-use tips back.
#include "LookBook.h"
#include "shell/help/HelpViewButton.h"
#include "shell/help/HelpViewController.h"
#include "ui/VideoView.h"
#include "views/Storyboard.h"

namespace page_Help {

// Puts the help screen in the stage's window and returns it once it has settled, or null if the
// initial scene is not a HelpViewController. The scenes it registers stay registered, so each page
// clears the registry when it is done.
std::shared_ptr<murvel::HelpViewController> helpScreen(lookbook::Stage& stage) {
    // Scenes left from another page must not mix with the ones registered next.
    views::Storyboard::clearRegistry();
    murvel::HelpViewController::registerScenes();
    auto help = std::dynamic_pointer_cast<murvel::HelpViewController>(
        views::Storyboard(murvel::HelpViewController::StoryboardName).instantiateInitial());
    stage.window->setRootViewController(help);
    // Pending work runs before the layout, so that the layout takes in what it changed.
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    stage.advance(1);
    return help;
}

lookbook::Page folded("help", "The help screen with the tutorial list folded", [](lookbook::Stage& stage) {
    helpScreen(stage);
    views::Storyboard::clearRegistry();
});

lookbook::Page unfolded("help-videos", "The help screen with the five tutorial videos",
                        [](lookbook::Stage& stage) {
                            if (auto help = helpScreen(stage)) {
                                // The list starts folded, so a single toggle unfolds it.
                                help->toggleVideos();
                                stage.advance(1);
                            }
                            views::Storyboard::clearRegistry();
                        });

lookbook::Page video("help-video", "A tutorial video in its overlay, waiting for the film",
                     [](lookbook::Stage& stage) {
                         if (auto help = helpScreen(stage)) {
                             help->toggleVideos();
                             stage.advance(1);
                             // Presses the second play button in the unfolded list. The overlay is
                             // looked up only afterwards, and the player factory is replaced on it
                             // before time moves on.
                             help->murvelVideoButtonPressed(help->playButtons()[1].get());
                             // The film is still on its way: a player that has not loaded anything yet keeps
                             // the overlay waiting.
                             if (auto video = help->videoView())
                                 video->setPlayerFactory([](const std::string& url) {
                                     return std::make_shared<device::VideoPlayer>(url);
                                 });
                             stage.advance(1.5);
                         }
                         // Stands outside the check, so the registry is cleared even when the
                         // screen could not be made.
                         views::Storyboard::clearRegistry();
                     });

lookbook::Page restart("help-restart-tips", "The confirmation that shows every tip again",
                       [](lookbook::Stage& stage) {
                           if (auto help = helpScreen(stage)) {
                               help->restartAllHintsButtonPressed();
                               // Gives the confirmation time to appear before the picture is
                               // taken.
                               stage.advance(1);
                           }
                           views::Storyboard::clearRegistry();
                       });

}  // namespace page_Help
