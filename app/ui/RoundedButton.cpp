/*
 * Styles the button in awakeFromNib; whiteBorder is read only there, so setting it later adds no
 * border.
 */
#include "ui/RoundedButton.h"

namespace murvel {

void RoundedButton::awakeFromNib() {
    layer()->setCornerRadius(5);
    setClipsToBounds(true);
    if (whiteBorder) {
        layer()->setBorderColor(gfx::Color::white());
        layer()->setBorderWidth(1);
    }
}

}  // namespace murvel
