#include "views/Screen.h"

namespace views {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

}  // namespace views
