/*
 * Sets only the layer's radius in awakeFromNib, without changing clipping.
 */
#include "ui/RoundedMessageBoxView.h"

namespace murvel {

void RoundedMessageBoxView::awakeFromNib() {
    layer()->setCornerRadius(10);
}

}  // namespace murvel
