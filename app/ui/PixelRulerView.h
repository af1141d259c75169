// A measuring aid for layout work: red ticks every 10 points down the middle of what it draws, 20 long at
// whole hundreds and 10 long elsewhere, over its normal drawing.
#pragma once

#include <string_view>

#include "gfx/Color.h"
#include "views/View.h"

namespace murvel {

class PixelRulerView : public views::View {
public:
    using View::View;

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

    static void drawLine(gfx::Context& context, double x1, double y1, double x2, double y2,
                         const gfx::Color& color, double width);
    // The text in Helvetica from the top left of `bound`, wrapped at its width and clipped to it. `x` and `y`
    // are not used.
    static void drawText(gfx::Context& context, const gfx::Rect& bound, std::string_view text, double x,
                         double y, const gfx::Color& color, double size);
};

}  // namespace murvel
