// A button with a white frame drawn just inside its bounds: a rounded rectangle (corner radius 2) stroked 5/3
// points wide, so that the stroke's outer edge meets the bounds.
#pragma once

#include "views/Button.h"

namespace murvel {

class FramedButton : public views::Button {
public:
    static constexpr double LineWidth = 5.0 / 3;
    static constexpr double CornerRadius = 2;

    using Button::Button;

    // The rectangle the frame's stroke is centred on.
    static gfx::Rect frameRect(const gfx::Rect& bounds);

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
};

}  // namespace murvel
