/*
 * Gives derived screens light status bar content and holds them to portrait without autorotation,
 * unless they override these answers.
 */
#include "ui/PortraitBaseViewController.h"

namespace murvel {

views::StatusBarStyle PortraitBaseViewController::preferredStatusBarStyle() const {
    return views::StatusBarStyle::LightContent;
}

unsigned PortraitBaseViewController::supportedInterfaceOrientations() const {
    return views::InterfaceOrientationMask::Portrait;
}

bool PortraitBaseViewController::shouldAutorotate() const {
    return false;
}

}  // namespace murvel
