/*
 * Turns each announced position of the reveal container into a concealed or a shown front child.
 */
#include "shell/ConcealedViewDisabler.h"

namespace murvel {

void ConcealedViewDisabler::awakeFromNib() {
    // shared_from_this requires that a shared_ptr already owns this object.
    if (auto container = revealViewController.lock()) container->delegate = shared_from_this();
}

void ConcealedViewDisabler::revealControllerWillMoveToPosition(KpRevealViewController& controller,
                                                               int position) {
    // A front child without this interface gives null and is left alone.
    if (auto* concealable =
            dynamic_cast<ConcealableViewController*>(controller.frontViewController().get())) {
        concealable->setConcealed(position > KpFrontHome);
    }
}

}  // namespace murvel
