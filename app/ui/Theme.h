// The application's look in one place: its colours by role, its typeface (Proxima Nova) by weight and its
// text styles by role. Screens take their colours and fonts from here rather than spelling hex texts and font
// names where they use them.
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

    // Text styles by role, as the screens use them. A text whose size or weight is its own keeps font().
    // The title in a screen's own top bar.
    static gfx::Font barTitle() { return font(Bold, 18); }
    // The buttons of a screen's own top bar: Cancel and Close; Done and Save; Back and Done on the bars that
    // set their buttons in bold.
    static gfx::Font barButton() { return font(Regular, 17); }
    static gfx::Font barDoneButton() { return font(Semibold, 17); }
    static gfx::Font barBoldButton() { return font(Bold, 17); }
    // A title or header inside a screen.
    static gfx::Font title() { return font(Semibold, 17); }
    // A screen's buttons, and the main button of an onboarding or account page.
    static gfx::Font button() { return font(Semibold, 16); }
    static gfx::Font largeButton() { return font(Semibold, 18); }
    // The "×" that closes a full-screen view.
    static gfx::Font closeButton() { return font(Regular, 22); }
    // Text typed into a form's field.
    static gfx::Font field() { return font(Regular, 17); }
    // Running text: explanations and messages on a screen.
    static gfx::Font body() { return font(Regular, 15); }
    // The message of a strip, banner or notice, and a record's summary.
    static gfx::Font detail() { return font(Regular, 14); }
    // Counts, dates and small labels.
    static gfx::Font caption() { return font(Regular, 12); }
    // What an empty list says instead of its items.
    static gfx::Font emptyMessage() { return font(Regular, 18); }
};

}  // namespace murvel
