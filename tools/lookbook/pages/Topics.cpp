// The topics view in the shell against the sample archive: "Discover" and "Saved" as they settle, and a
// topic of a map area turning its card over to show the place name it found, centred and magnified.
#include <algorithm>
#include <cmath>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/wheel/WheelSetup.h"
#include "shell/SubMenuView.h"

namespace page_Topics {

std::shared_ptr<murvel::TopicsViewController> openTopics(lookbook::BackendShell& shell,
                                                         lookbook::Stage& stage) {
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

lookbook::Page discover("topics", "The topics view on \"Discover\" as its discs settle",
                        [](lookbook::Stage& stage) {
                            lookbook::BackendShell shell(stage, install);
                            openTopics(shell, stage);
                        });

lookbook::Page saved("topics-saved", "The topics view on \"Saved\"", [](lookbook::Stage& stage) {
    lookbook::BackendShell shell(stage, install);
    openTopics(shell, stage);
    // A tap on "Saved" in the sub-menu.
    if (auto root = shell.root()) {
        root->subMenuView()->onButtonDown(1);
        root->subMenuView()->onButtonUp(1);
    }
    stage.advance(6);
});

lookbook::Page selectTwo("topics-select-two",
                         "Two topics of \"Discover\" selected: the bar's star and delete take both",
                         [](lookbook::Stage& stage) {
                             lookbook::BackendShell shell(stage, install);
                             auto topics = openTopics(shell, stage);
                             auto root = shell.root();
                             if (!topics || !root) return;
                             root->multiSelectButtonPressed();
                             stage.advance(1);
                             auto items = topics->topicsForCategory("Discover");
                             for (std::size_t i = 0; i < std::min<std::size_t>(2, items.size()); ++i)
                                 items[i]->buttonPressed();
                             stage.advance(1);
                         });

lookbook::Page flip("topics-card-flip", "A topic of a map area turning its card over to its place name",
                    [](lookbook::Stage& stage) {
                        lookbook::BackendShell shell(stage, install);
                        auto topics = openTopics(shell, stage);
                        if (!topics) return;
                        // The named area nearest the middle of the screen, brought to the middle (within the
                        // content), where it is shown at twice its size.
                        auto canvas = topics->topicsScrollView();
                        gfx::Size size = canvas->bounds().size;
                        gfx::Point middle{canvas->contentOffset().x + size.width / 2,
                                          canvas->contentOffset().y + size.height / 2};
                        murvel::TopicsDiscItemPtr place;
                        for (const auto& item : canvas->topics())
                            if (item->areaFilter && item->locationName &&
                                (!place || std::hypot(item->x - middle.x, item->y - middle.y) <
                                               std::hypot(place->x - middle.x, place->y - middle.y)))
                                place = item;
                        if (!place) return;
                        gfx::Point low = canvas->minimumContentOffset(),
                                   high = canvas->maximumContentOffset();
                        canvas->setContentOffset({std::clamp(place->x - size.width / 2, low.x, high.x),
                                                  std::clamp(place->y - size.height / 2, low.y, high.y)});
                        stage.advance(3);
                        // The place name arrives again: the card turns edge-on and back, caught on its way
                        // back.
                        place->updateTitleAnimated();
                        stage.advance(1.4);
                    });

}  // namespace page_Topics
