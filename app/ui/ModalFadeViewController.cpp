/*
 * Sets up the custom presentation style, under which the shared fade animator supplies the
 * transitions.
 */
#include "ui/ModalFadeViewController.h"

#include "ui/FadeAnimator.h"

namespace murvel {

void ModalFadeViewController::awakeFromNib() {
    SwipeToCloseViewController::awakeFromNib();
    setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    setTransitioningDelegate(FadeAnimator::getSingletonInstance());
}

}  // namespace murvel
