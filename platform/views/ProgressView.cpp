/*
 * Draws the track across the full width and the filled part over it, asking for a redraw only when
 * the clamped value differs from the current one.
 */
#include "views/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "gfx/Context.h"

namespace views {

void ProgressView::setProgress(double progress, bool) {
    // NaN is tested first because clamp would let it through.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    if (progress == progress_) return;
    progress_ = progress;
    setNeedsDisplay();
}

void ProgressView::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Size size = bounds().size;
    context.setFillColor(trackTintColor);
    context.fillRect({0, 0, size.width, size.height});
    context.setFillColor(progressTintColor);
    context.fillRect({0, 0, size.width * progress_, size.height});
}

}  // namespace views
