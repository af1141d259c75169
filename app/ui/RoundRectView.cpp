/*
 * Rounding and clipping are applied in awakeFromNib, not at construction.
 */
#include "ui/RoundRectView.h"

namespace murvel {

void RoundRectView::awakeFromNib() {
    setClipsToBounds(true);
    layer()->setCornerRadius(8);
}

}  // namespace murvel
