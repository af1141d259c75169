// Base of the screens that hold portrait: light status bar, portrait only, no autorotation.
#pragma once

#include "views/ViewController.h"

namespace murvel {

class PortraitBaseViewController : public views::ViewController {
public:
    views::StatusBarStyle preferredStatusBarStyle() const override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
};

}  // namespace murvel
