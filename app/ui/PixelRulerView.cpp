/*
 * Draws a column of short horizontal ticks through the rectangle it is given. Both static helpers
 * save the context and restore it afterwards, so the colour, line width or clip they set does not
 * leak into the caller's drawing. The ticks use only the line helper.
 */
#include "ui/PixelRulerView.h"

#include <cmath>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"

namespace murvel {

void PixelRulerView::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    // The view draws nothing else (the base drawing would mark it as drawing nothing at all).
    const double middle = (rect.origin.x + rect.size.width) / 2;
    // The bottom edge is excluded: a rectangle from 0 with height 30 gets ticks at 0, 10 and 20,
    // and one of zero height gets none.
    for (int k = 0; rect.origin.y + 10 * k < rect.maxY(); ++k) {
        const double y = rect.origin.y + 10 * k;
        // Half the tick's length, chosen by the coordinate and not by the tick's number: y = 200
        // reaches 10 to each side of the middle, y = 210 only 5.
        const double half = std::fmod(y, 100) == 0 ? 10 : 5;
        drawLine(context, middle - half, y, middle + half, y, Theme::color(ColorRole::pixelRuler), 1);
    }
}

void PixelRulerView::drawLine(gfx::Context& context, double x1, double y1, double x2, double y2,
                              const gfx::Color& color, double width) {
    context.save();
    context.setStrokeColor(color);
    context.setLineWidth(width);
    context.beginPath();
    context.moveTo({x1, y1});
    context.lineTo({x2, y2});
    context.strokePath();
    context.restore();
}

void PixelRulerView::drawText(gfx::Context& context, const gfx::Rect& bound, std::string_view text, double,
                              double, const gfx::Color& color, double size) {
    gfx::TextLayout layout(text, gfx::Font("Helvetica", size), color);
    layout.setWidth(bound.size.width);
    context.save();
    context.clipToRect(bound);
    layout.draw(context, bound.origin);
    context.restore();
}

}  // namespace murvel
