/*
 * Runs the base class's scene set-up, then selects the custom presentation style with one shared
 * animator as transitioning delegate.
 */
#include "ui/ModalMessageBoxViewController.h"

#include "ui/PopupMessageBoxAnimator.h"

namespace murvel {

void ModalMessageBoxViewController::awakeFromNib() {
    MessageBoxViewController::awakeFromNib();
    setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    setTransitioningDelegate(PopupMessageBoxAnimator::getSingletonInstance());
}

}  // namespace murvel
