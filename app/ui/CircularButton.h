// A button rounded on every layout with the corner radius (width + height) / 4: a square one becomes a
// circle.
#pragma once

#include "views/Button.h"

namespace murvel {

class CircularButton : public views::Button {
public:
    using Button::Button;
    void layoutSubviews() override;
};

}  // namespace murvel
