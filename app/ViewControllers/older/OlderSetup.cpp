#include "ViewControllers/older/OlderSetup.h"

#include "views/Storyboard.h"
#include "ViewControllers/older/SimpleViewController.h"

namespace murvel {

void installOlderList() {
    views::Storyboard::registerScene(SimpleViewController::StoryboardName, "SimpleViewController",
                                     [] { return SimpleViewController::create(); });
    views::Storyboard::setInitialScene(SimpleViewController::StoryboardName, "SimpleViewController");
}

}  // namespace murvel
