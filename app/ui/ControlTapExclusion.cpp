/*
 * Decides whether a container's recognizer may take a touch by walking up from the touched view to
 * the recognizer's own view.
 */
#include "ui/ControlTapExclusion.h"

#include "views/Control.h"
#include "views/Touch.h"
#include "views/View.h"

namespace murvel {

const std::shared_ptr<ControlTapExclusion>& ControlTapExclusion::shared() {
    static const auto instance = std::make_shared<ControlTapExclusion>();
    return instance;
}

bool ControlTapExclusion::touchBeganOnControl(const views::GestureRecognizer& recognizer,
                                              const views::Touch& touch) {
    auto owner = recognizer.view();
    // The walk stops before the owner, so an owner that is itself a control does not block its own
    // recognizer. A disabled control is passed over and its ancestors are still checked; an
    // expired touch view yields false.
    for (auto view = touch.view.lock(); view && view != owner; view = view->superview()) {
        if (auto* control = dynamic_cast<views::Control*>(view.get()); control && control->isEnabled())
            return true;
    }
    return false;
}

bool ControlTapExclusion::shouldReceiveTouch(views::GestureRecognizer& recognizer,
                                             const views::Touch& touch) {
    return !touchBeganOnControl(recognizer, touch);
}

}  // namespace murvel
