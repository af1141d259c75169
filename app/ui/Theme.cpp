#include "ui/Theme.h"

#include <string>

#include "model/HTMLColor.h"

namespace murvel {

gfx::Color Theme::brand() {
    return HTMLColor::constant("36314c");
}
gfx::Color Theme::drilldown() {
    return HTMLColor::constant("1b1824");
}
gfx::Color Theme::multiSelect() {
    return HTMLColor::constant("403a54");
}

gfx::Font Theme::font(Weight weight, double size) {
    const char* name = "ProximaNova-Regular";
    switch (weight) {
        case Light:
            name = "ProximaNova-Light";
            break;
        case Regular:
            name = "ProximaNova-Regular";
            break;
        case Italic:
            name = "ProximaNova-Italic";
            break;
        case Semibold:
            name = "ProximaNova-Semibold";
            break;
        case Bold:
            name = "ProximaNova-Bold";
            break;
    }
    return gfx::Font(name, size);
}

}  // namespace murvel
