// A password field with a button at its right that shows or hides the typed text. The text survives the
// change, and the caret stays at its end.
#pragma once

#include <memory>
#include <optional>

#include "ui/TextFieldWithMargins.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
}

namespace murvel {

class TogglingPasswordTextField : public TextFieldWithMargins {
public:
    static std::shared_ptr<TogglingPasswordTextField> create(const gfx::Rect& frame,
                                                             std::optional<bool> whiteIconSet);

    // Makes the button from the images of `whiteIconSet` (as loading the scene does).
    void setUpButton();
    void toggleShowHidePassword();
    void updateButtonImage();

    std::optional<bool> whiteIconSet;
    std::shared_ptr<gfx::Image> showImage, hideImage;
    const std::shared_ptr<views::Button>& toggleButton() const { return button_; }

    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<views::Button> button_;
};

}  // namespace murvel
