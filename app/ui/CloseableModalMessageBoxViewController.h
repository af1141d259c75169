// A modal message box with a shadow under the box and a close button (wired to closeButtonPressed).
#pragma once

#include "ui/ModalMessageBoxViewController.h"

namespace murvel {

class CloseableModalMessageBoxViewController : public ModalMessageBoxViewController {
public:
    void viewDidLoad() override;
    void closeButtonPressed(views::Responder* sender);
};

}  // namespace murvel
