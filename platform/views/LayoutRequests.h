// Counts the layouts asked for (`View::setNeedsLayout`) in any view: what draws a window can tell that none was
// asked for since it last looked.
#pragma once

#include <cstdint>

namespace views {

uint64_t layoutRequestCounter();

}  // namespace views
