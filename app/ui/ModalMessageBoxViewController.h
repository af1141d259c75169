// A message box that presents and dismisses itself with the message-box pop animator.
#pragma once

#include "ui/MessageBoxViewController.h"

namespace murvel {

class ModalMessageBoxViewController : public MessageBoxViewController {
public:
    void awakeFromNib() override;
};

}  // namespace murvel
