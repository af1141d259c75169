// A button with corners rounded by 5 points, optionally with a thin white border.
#pragma once

#include "views/Button.h"

namespace murvel {

class RoundedButton : public views::Button {
public:
    using Button::Button;

    // Set in the interface file, before awakeFromNib.
    bool whiteBorder = false;

    void awakeFromNib();
};

}  // namespace murvel
