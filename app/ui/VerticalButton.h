// A button with its image above its title, both centred horizontally and 10 points apart, the pair centred
// vertically. The title wraps at the button's width.
#pragma once

#include "views/Button.h"

namespace murvel {

class VerticalButton : public views::Button {
public:
    static constexpr double Gap = 10;

    using Button::Button;

    void layoutSubviews() override;
};

}  // namespace murvel
