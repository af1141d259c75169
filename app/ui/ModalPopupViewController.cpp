/*
 * Lets the swipe-to-close base finish its scene set-up, then selects custom presentation through
 * one shared animator.
 */
#include "ui/ModalPopupViewController.h"

#include "ui/PopupAnimator.h"

namespace murvel {

void ModalPopupViewController::awakeFromNib() {
    SwipeToCloseViewController::awakeFromNib();
    setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    setTransitioningDelegate(PopupAnimator::getSingletonInstance());
}

}  // namespace murvel
