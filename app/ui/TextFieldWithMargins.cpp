#include "ui/TextFieldWithMargins.h"

namespace murvel {

gfx::Rect TextFieldWithMargins::removeMarginsFromRect(const gfx::Rect& r) const {
    return {r.origin.x + leftMargin, r.origin.y + topMargin, r.size.width - leftMargin - rightMargin,
            r.size.height - topMargin - bottomMargin};
}

gfx::Rect TextFieldWithMargins::textRectForBounds(const gfx::Rect& bounds) const {
    return removeMarginsFromRect(TextField::textRectForBounds(bounds));
}

// The platform's editing rectangle is its text rectangle; asking it would apply the margins twice.
gfx::Rect TextFieldWithMargins::editingRectForBounds(const gfx::Rect& bounds) const {
    return removeMarginsFromRect(TextField::textRectForBounds(bounds));
}

}  // namespace murvel
