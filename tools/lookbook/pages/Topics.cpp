// The topics view in the shell against the sample archive: "Discover" and "Saved" as they settle, and a
// topic of a map area turning its card over to show the place name it found, centred and magnified.
#include <cmath>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/wheel/WheelSetup.h"

namespace {

std::shared_ptr<murvel::TopicsViewController> openTopics(lookbook::BackendShell& shell, lookbook::Stage& stage) {
    auto root = shell.root();
    if (!root) return nullptr;
    root->showTopicsView();
    stage.advance(6);  // the load, the covers and place names that follow, and the layout settling
    return std::dynamic_pointer_cast<murvel::TopicsViewController>(root->activeViewController());
}

void install() {
    murvel::installWheelScenes();
    murvel::installTopics();
}

lookbook::Page discover("topics", "The topics view on \"Discover\" as its discs settle", [](lookbook::Stage& stage) {
    lookbook::BackendShell shell(stage, install);
    openTopics(shell, stage);
});

lookbook::Page saved("topics-saved", "The topics view on \"Saved\"", [](lookbook::Stage& stage) {
    lookbook::BackendShell shell(stage, install);
    auto topics = openTopics(shell, stage);
    if (topics) topics->subMenuItemSelected(1);
    stage.advance(6);
});

lookbook::Page flip("topics-card-flip", "A topic of a map area turning its card over to its place name",
                    [](lookbook::Stage& stage) {
    lookbook::BackendShell shell(stage, install);
    auto topics = openTopics(shell, stage);
    if (!topics) return;
    murvel::TopicsDiscItemPtr place;
    for (const auto& item : topics->topicsScrollView()->topics())
        if (item->areaFilter && item->locationName) place = item;
    if (!place) return;
    // Bring the disc to the middle of the screen, where it is shown at twice its size.
    auto canvas = topics->topicsScrollView();
    gfx::Size size = canvas->bounds().size;
    canvas->setContentOffset({place->x - size.width / 2, place->y - size.height / 2});
    stage.advance(3);
    // The place name arrives again: the card turns edge-on and back, caught on its way back.
    place->updateTitleAnimated();
    stage.advance(1.6);
});

}  // namespace
