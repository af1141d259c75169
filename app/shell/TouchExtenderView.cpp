/*
 * Hands touches that land in this view's area to another view, which it holds weakly.
 */
#include "shell/TouchExtenderView.h"

namespace murvel {

std::shared_ptr<views::View> TouchExtenderView::hitTest(gfx::Point point, const views::Event* event) {
    if (isHidden() || !isUserInteractionEnabled() || !pointInside(point, event)) return nullptr;
    // Once the destination is gone this gives null, as for a touch outside.
    return touchDestinationView.lock();
}

}  // namespace murvel
