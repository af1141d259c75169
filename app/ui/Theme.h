// The application's look in one place: its colours by role and its typeface (Proxima Nova) by weight. Screens
// take their colours and fonts from here rather than spelling hex texts and font names where they use them.
#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"

namespace murvel {

class Theme {
public:
    // The base colour ("36314c"): bars and menus in their regular mode, the side menu, buttons and text on
    // white.
    static gfx::Color brand();
    // The bars while a drill-down is open ("1b1824") and while records are being selected ("403a54").
    static gfx::Color drilldown();
    static gfx::Color multiSelect();

    enum Weight { Light, Regular, Italic, Semibold, Bold };
    // The application's typeface in `weight` at `size` points.
    static gfx::Font font(Weight weight, double size);
};

}  // namespace murvel
