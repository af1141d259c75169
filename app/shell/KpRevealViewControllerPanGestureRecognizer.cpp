#include "shell/KpRevealViewControllerPanGestureRecognizer.h"

#include <cmath>

#include "views/View.h"

namespace murvel {

void KpRevealViewControllerPanGestureRecognizer::touchesBegan(const views::TouchSet& touches,
                                                              const views::Event& event) {
    views::PanGestureRecognizer::touchesBegan(touches, event);
    if (!touches.empty()) beginPoint = touches.front()->locationInView(view().get());
    dragging = false;
}

void KpRevealViewControllerPanGestureRecognizer::touchesMoved(const views::TouchSet& touches,
                                                              const views::Event& event) {
    // The intent is decided before the pan's own handling, so that one long vertical step fails the drag
    // before the pan could begin on it.
    if (!dragging && state() != views::GestureState::Failed && !touches.empty()) {
        gfx::Point now = touches.front()->locationInView(view().get());
        if (std::fabs(now.x - beginPoint.x) > 5) {
            dragging = true;
        } else if (std::fabs(now.y - beginPoint.y) > 5) {
            setState(views::GestureState::Failed);
            return;
        }
    }
    views::PanGestureRecognizer::touchesMoved(touches, event);
}

}  // namespace murvel
