// Base of full-screen overlays: when made from its scene it presents and dismisses itself with the
// cross-fade.
#pragma once

#include "ui/SwipeToCloseViewController.h"

namespace murvel {

class ModalFadeViewController : public SwipeToCloseViewController {
public:
    void awakeFromNib() override;
};

}  // namespace murvel
