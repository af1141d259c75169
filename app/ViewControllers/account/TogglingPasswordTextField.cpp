/*
 * Puts a button inside a password field and keeps the text clear of it. setUpButton makes the
 * button from the chosen icon set; the layout and rectangle methods use its size, and do without
 * it until it exists. A press switches secure entry, retypes the text and changes the icon.
 */
#include "ViewControllers/account/TogglingPasswordTextField.h"

#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "views/Button.h"

namespace murvel {

// The icon set and secure entry are set before setUpButton, which picks the images by the first
// and the starting icon by the second.
std::shared_ptr<TogglingPasswordTextField> TogglingPasswordTextField::create(
    const gfx::Rect& frame, std::optional<bool> whiteIconSet) {
    auto field = std::make_shared<TogglingPasswordTextField>();
    field->setFrame(frame);
    field->whiteIconSet = whiteIconSet;
    field->setSecureTextEntry(true);
    field->setUpButton();
    return field;
}

void TogglingPasswordTextField::setUpButton() {
    const bool white = whiteIconSet.value_or(false);
    showImage = gfx::Image::imageNamed(white ? "show_password_dark" : "show_password");
    hideImage = gfx::Image::imageNamed(white ? "hide_password_dark" : "hide_password");
    // If the image is missing, 24 by 24 stands in for its size. The extra 16 gives 8 points around
    // the icon, so a 24-point icon has a 40-point touch area.
    gfx::Size size = showImage ? showImage->size() : gfx::Size(24, 24);
    button_ = views::Button::create(views::ButtonType::Custom);
    button_->setBounds({0, 0, size.width + 16, size.height + 16});
    auto weak = base::weakSelf(this);
    button_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->toggleShowHidePassword();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(button_);
    updateButtonImage();
    setNeedsLayout();
}

void TogglingPasswordTextField::updateButtonImage() {
    // The icon shows what a press will do: "show" while the text is hidden, "hide" while it is
    // readable.
    if (button_) button_->setImage(isSecureTextEntry() ? showImage : hideImage, views::ControlState::Normal);
}

void TogglingPasswordTextField::toggleShowHidePassword() {
    setSecureTextEntry(!isSecureTextEntry());
    becomeFirstResponder();
    // Put the text back by typing it, so that the caret stands at its end.
    std::string previous = text();
    // Emptied first, or the insertion would add the text a second time. If the insertion is
    // refused, the text is set directly, so it is not lost.
    setText("");
    if (!insertText(previous)) setText(previous);
    updateButtonImage();
}

void TogglingPasswordTextField::layoutSubviews() {
    TextFieldWithMargins::layoutSubviews();
    if (!button_) return;
    auto size = button_->bounds().size;
    // Flush right and centred in height: in a field of 200 by 44, a 40-point button stands at x
    // 160, y 2.
    button_->setFrame(
        {bounds().width() - size.width, (bounds().height() - size.height) / 2, size.width, size.height});
}

gfx::Rect TogglingPasswordTextField::textRectForBounds(const gfx::Rect& bounds) const {
    auto rect = TextFieldWithMargins::textRectForBounds(bounds);
    // Cuts the button's width off the right end. In a field narrower than the button the width
    // stops at 0 instead of going negative.
    if (button_) rect.size.width = std::max(0.0, rect.width() - button_->bounds().width());
    return rect;
}

gfx::Rect TogglingPasswordTextField::editingRectForBounds(const gfx::Rect& bounds) const {
    auto rect = TextFieldWithMargins::editingRectForBounds(bounds);
    // The same cut as for the resting text, so that typing does not run under the button.
    if (button_) rect.size.width = std::max(0.0, rect.width() - button_->bounds().width());
    return rect;
}

// The placeholder takes the text's place; the text rectangle has already left the button out.
gfx::Rect TogglingPasswordTextField::placeholderRectForBounds(const gfx::Rect& bounds) const {
    return textRectForBounds(bounds);
}

}  // namespace murvel
