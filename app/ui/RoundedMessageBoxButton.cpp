/*
 * Sets the layer's radius in awakeFromNib and leaves clipping unchanged.
 */
#include "ui/RoundedMessageBoxButton.h"

namespace murvel {

void RoundedMessageBoxButton::awakeFromNib() {
    layer()->setCornerRadius(3);
}

}  // namespace murvel
