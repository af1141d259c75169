#include "ViewControllers/viewers/DentViewerBaseViewController.h"

#include <mutex>

#include "base/StartUpHook.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "views/Button.h"

namespace murvel {

namespace {

std::mutex hookLock;
base::StartUpHook<void(bool)>& statusBarHook() {
    static base::StartUpHook<void(bool)> hook("The viewers: the status bar's switch");
    return hook;
}
std::function<void(bool)>& rotationHook() {
    static std::function<void(bool)> hook;
    return hook;
}

// Listed with the start-up's hooks before any start-up runs.
[[maybe_unused]] const bool viewerHooksListed = (statusBarHook(), true);

}  // namespace

std::function<void(bool)> DentViewerBaseViewController::setStatusBarVisibleHook(
    std::function<void(bool)> hook) {
    std::lock_guard guard(hookLock);
    return statusBarHook().replace(std::move(hook));
}

void DentViewerBaseViewController::setAllowDeviceRotationHook(std::function<void(bool)> hook) {
    std::lock_guard guard(hookLock);
    rotationHook() = std::move(hook);
}

void DentViewerBaseViewController::setStatusBarVisible(bool visible) {
    std::function<void(bool)> hook;
    {
        std::lock_guard guard(hookLock);
        if (statusBarHook().ready()) hook = statusBarHook().function();
    }
    if (hook) hook(visible);
}

void DentViewerBaseViewController::allowDeviceRotation(bool allow) {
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
    std::weak_ptr<views::ViewController> weak = weak_from_this();
    button->addTarget(
        [weak](views::Control&) {
            if (auto self = std::dynamic_pointer_cast<DentViewerBaseViewController>(weak.lock()))
                self->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    return button;
}

}  // namespace murvel
