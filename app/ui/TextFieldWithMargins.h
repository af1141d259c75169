// A text field whose text and editing rectangles keep margins from the platform's ones on each side.
#pragma once

#include "views/TextField.h"

namespace murvel {

class TextFieldWithMargins : public views::TextField {
public:
    using TextField::TextField;

    // Set in the interface file; 0 unless set.
    double topMargin = 0;
    double leftMargin = 0;
    double bottomMargin = 0;
    double rightMargin = 0;

    gfx::Rect removeMarginsFromRect(const gfx::Rect& rect) const;

    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;
};

}  // namespace murvel
