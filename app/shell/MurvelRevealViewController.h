// The two reveal containers of the application. The outer one (`PrimaryRevealViewController`) is the
// window's root: its rear child holds the full-width secondary screens, its front child the inner one. The
// inner one (`MurvelRevealViewController`) holds the side menu behind the main content; it is the container
// that can be dragged, and it announces every requested move and the end of every drag with "sideMenuAction"
// ({"action": "menuOpen"} or {"action": "menuClose"}), which the burger buttons follow.
#pragma once

#include "shell/KpRevealViewController.h"

namespace murvel {

class ConcealedViewDisabler;

class PrimaryRevealViewController : public KpRevealViewController {
public:
    using KpRevealViewController::KpRevealViewController;

    // Its view is where the backend's messages show as banners.
    void viewDidLoad() override;
};

class MurvelRevealViewController : public KpRevealViewController {
public:
    static constexpr const char* SideMenuActionNotification = "sideMenuAction";
    static constexpr const char* MenuOpen = "menuOpen";
    static constexpr const char* MenuClose = "menuClose";

    using KpRevealViewController::KpRevealViewController;

    // The scene's object that blurs the front child while the menu is open (kept with the container).
    std::shared_ptr<ConcealedViewDisabler> concealedViewDisabler;

    void loadView() override;
    void setFrontViewPosition(int position, bool animated = false) override;

private:
    void notifyOnGestureEnded(views::GestureRecognizer& recognizer);
    static void postSideMenuAction(bool open);
};

}  // namespace murvel
