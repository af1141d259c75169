// The application's shell: the main storyboard's containers with the side menu closed and open.
#include "LookBook.h"
#include "shell/MainStoryboard.h"
#include "shell/MurvelRevealViewController.h"
#include "views/Storyboard.h"

namespace {

void showShell(lookbook::Stage& stage, bool menuOpen) {
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    auto root = views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial();
    if (!root) return;
    stage.window->setRootViewController(root);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    if (menuOpen)
        if (auto outer = std::dynamic_pointer_cast<murvel::KpRevealViewController>(root))
            if (auto inner = std::dynamic_pointer_cast<murvel::MurvelRevealViewController>(outer->frontViewController()))
                inner->revealToggleAnimated(false);
    stage.advance(1);
    views::Storyboard::clearRegistry();
}

lookbook::Page closed("shell", "The shell: the main content with the burger button",
                      [](lookbook::Stage& stage) { showShell(stage, false); });
lookbook::Page open("shell-menu", "The shell with the side menu open",
                    [](lookbook::Stage& stage) { showShell(stage, true); });

}  // namespace
