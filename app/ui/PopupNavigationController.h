// The navigation stack of a multi-step message box. It pops in and fades out like a single message box (the
// root step's box and background), and its steps replace each other with the push animator.
#pragma once

#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "views/NavigationController.h"

namespace murvel {

class PopupNavigationController : public views::NavigationController, public PopupMessageBoxAnimatorProtocol {
public:
    using views::NavigationController::NavigationController;

    void awakeFromNib() override;
    // Those of the root step.
    std::shared_ptr<views::View> messageBoxView() override;
    std::shared_ptr<views::View> messageBoxFadeView() override;

private:
    PopupMessageBoxAnimatorProtocol* rootStep() const;
};

}  // namespace murvel
