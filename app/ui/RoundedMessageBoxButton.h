// A message box's button, its corners rounded by 3 points.
#pragma once

#include "views/Button.h"

namespace murvel {

class RoundedMessageBoxButton : public views::Button {
public:
    using Button::Button;

    void awakeFromNib();
};

}  // namespace murvel
