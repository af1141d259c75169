/*
 * Creates the ColorLayer that colorLayer() relies on for its unchecked cast.
 */
#include "ui/ColorView.h"

namespace murvel {

ColorView::ColorView(const gfx::Rect& frame) : View(frame, std::make_shared<ColorLayer>()) {}

}  // namespace murvel
