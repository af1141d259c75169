// Base of the full-screen record viewers: a swipe-to-close popup that holds one record. The status bar and
// the rotation lock belong to the application shell, which installs the two hooks at start; until then they
// do nothing.
#pragma once

#include <functional>
#include <memory>

#include "model/Dent.h"
#include "ui/SwipeToCloseViewController.h"

namespace views {
class Button;
}

namespace murvel {

class DentViewerBaseViewController : public SwipeToCloseViewController {
public:
    DentPtr dent;

    // The shell's status bar (shown when true; ScreenHooks::setStatusBarVisible) and rotation lock (rotation
    // allowed when true).
    static void setAllowDeviceRotationHook(std::function<void(bool allow)> hook);
    static void setStatusBarVisible(bool visible);
    static void allowDeviceRotation(bool allow);

    std::shared_ptr<views::View> swipeToCloseFadeView() override;
    std::shared_ptr<views::View> swipeToCloseSwipeView() override;

protected:
    // A close button in the top right corner that calls closeButtonPressed.
    std::shared_ptr<views::Button> makeCloseButton();
    virtual void closeButtonPressed() { dismiss(true); }
};

}  // namespace murvel
