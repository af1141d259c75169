/*
 * Gives the record viewers what they share: a rotation callback, a way to the status bar, a close
 * button and the view used for swiping closed, which is the viewer's whole view. The rotation
 * callback is one static object for the whole process, reached under a mutex.
 */
#include "ViewControllers/viewers/DentViewerBaseViewController.h"

#include <mutex>

#include "ViewControllers/shared/ScreenHooks.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "views/Button.h"

namespace murvel {

namespace {

std::mutex hookLock;
// Returns a reference to the shared object itself, so callers must hold hookLock while they use
// it.
std::function<void(bool)>& rotationHook() {
    static std::function<void(bool)> hook;
    return hook;
}

}  // namespace

void DentViewerBaseViewController::setAllowDeviceRotationHook(std::function<void(bool)> hook) {
    std::lock_guard guard(hookLock);
    rotationHook() = std::move(hook);
}

void DentViewerBaseViewController::setStatusBarVisible(bool visible) {
    ScreenHooks::installed().setStatusBarVisible(visible);
}

void DentViewerBaseViewController::allowDeviceRotation(bool allow) {
    // The hook is copied under the lock and called after its release: a hook that installs another
    // one would otherwise block on the mutex it already holds.
    std::function<void(bool)> hook;
    {
        std::lock_guard guard(hookLock);
        hook = rotationHook();
    }
    if (hook) hook(allow);
}

std::shared_ptr<views::View> DentViewerBaseViewController::swipeToCloseFadeView() {
    return view();
}

std::shared_ptr<views::View> DentViewerBaseViewController::swipeToCloseSwipeView() {
    return view();
}

std::shared_ptr<views::Button> DentViewerBaseViewController::makeCloseButton() {
    auto button = views::Button::create();
    button->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
    // A strong capture would let the button keep its own controller alive; with the weak one, a
    // tap after the controller is gone does nothing.
    auto weak = base::weakSelf(this);
    button->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    return button;
}

}  // namespace murvel
