/*
 * Lets a whole navigation stack pass for one message box. awakeFromNib attaches two shared
 * animators, one for presenting and dismissing the stack and one for moves between its steps.
 * Requests for the box and background go to the root step.
 */
#include "ui/PopupNavigationController.h"

#include "ui/PopupMessageBoxAnimator.h"
#include "ui/PushMessageBoxAnimator.h"

namespace murvel {

void PopupNavigationController::awakeFromNib() {
    views::NavigationController::awakeFromNib();
    setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    setTransitioningDelegate(PopupMessageBoxAnimator::getSingletonInstance());
    delegate = PushMessageBoxAnimator::getSingletonInstance();
}

// Null for an empty stack or a root that does not adopt the protocol; the message-box animator
// then falls back to the whole view.
PopupMessageBoxAnimatorProtocol* PopupNavigationController::rootStep() const {
    auto stack = viewControllers();
    return stack.empty() ? nullptr : dynamic_cast<PopupMessageBoxAnimatorProtocol*>(stack.front().get());
}

std::shared_ptr<views::View> PopupNavigationController::messageBoxView() {
    auto* root = rootStep();
    return root ? root->messageBoxView() : nullptr;
}

std::shared_ptr<views::View> PopupNavigationController::messageBoxFadeView() {
    auto* root = rootStep();
    return root ? root->messageBoxFadeView() : nullptr;
}

}  // namespace murvel
