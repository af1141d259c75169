// Base of popups: when made from its scene it presents and dismisses itself with the pop animator.
#pragma once

#include "ui/SwipeToCloseViewController.h"

namespace murvel {

class ModalPopupViewController : public SwipeToCloseViewController {
public:
    void awakeFromNib() override;
};

}  // namespace murvel
