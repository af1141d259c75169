// Whether a controller's screen is in front: not hidden by a screen presented over it. A presented screen
// hides what lies under it when its view covers that screen with a background of its own; a see-through one
// (a message box over a dimmed screen, a popup) leaves it visible. The walk and the navigation tests count a
// scene as reached only while it is in front in this sense.
#pragma once

#include "views/View.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel::test {

inline bool hidesWhatItCovers(const views::View& view) {
    if (view.isHidden() || view.alpha() < 0.99) return false;
    const auto background = view.backgroundColor();
    return background && background->alpha >= 0.99;
}

inline bool hiddenByPresented(views::ViewController& controller) {
    if (!controller.isViewLoaded()) return false;
    const auto view = controller.view();
    auto* window = view->window();
    if (!window) return false;
    const auto frame = view->convertRectTo(view->bounds(), window);
    // Up the containers: whatever any of them presented lies over it.
    for (views::ViewController* level = &controller; level; level = level->parent()) {
        for (auto presented = level->presentedViewController(); presented;
             presented = presented->presentedViewController()) {
            if (!presented->isViewLoaded()) continue;
            const auto over = presented->view();
            if (over->window() != window || !hidesWhatItCovers(*over)) continue;
            if (over->convertRectTo(over->bounds(), window).contains(frame)) return true;
        }
    }
    return false;
}

}  // namespace murvel::test
