// A button that lights up while pressed: a white highlight (alpha 0.35, corner radius 5) behind its other
// subviews fades in in 0.1 s on touch down and drag enter, and out on release, drag exit and cancel. The
// highlight is made on the first press and found again by its tag.
#pragma once

#include <memory>

#include "views/Button.h"

namespace murvel {

class SquareButton : public views::Button {
public:
    static constexpr int HighlightTag = 1001;
    static constexpr double FadeDuration = 0.1;

    using Button::Button;

    // Wires the press feedback to the button's own touch events.
    void awakeFromNib();

    void buttonPushed();
    void buttonReleased();

    // The highlight view (null before the first press).
    std::shared_ptr<views::View> highlightView();
};

}  // namespace murvel
