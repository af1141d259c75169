/*
 * Draws a token into a bitmap and uses that as the button's image, so the frame is the picture's
 * size. create() picks the special or the ordinary picture, and both end in imageWithLabel(),
 * which measures the text, derives the plate's size and draws plate, icon and text.
 * calculateTagViewSizeForToken() shares the measuring but draws nothing, so a layout can be worked
 * out without buttons. The picture is made once: setToken() and setButtonImage() merely store
 * their values and redraw nothing.
 */
#include "ui/TagImageButton.h"

#include <cmath>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

constexpr double kIconLoadSide = 24;

std::shared_ptr<gfx::Image> tagIcon(const std::optional<std::string>& name) {
    if (!name) return nullptr;
    return gfx::Image::imageNamed(*name, {kIconLoadSide, kIconLoadSide}, views::Screen::main().scale());
}

// The icons of the "Who is this?" picture, loaded once per process.
const std::shared_ptr<gfx::Image>& whoIsThisColorIcon() {
    // Loaded on first use and kept until the process ends; a null result is kept too and not tried
    // again.
    static const auto icon = tagIcon("whoisthis_tag_icon");
    return icon;
}
const std::shared_ptr<gfx::Image>& whoIsThisPlainIcon() {
    static const auto icon = tagIcon("persontagg_icon");
    return icon;
}

// Has to produce the same text as the drawing path, or the calculated size drifts from the real
// picture. A missing token or empty name becomes one space, so that there is still a line to
// measure.
std::string tagLabel(const SearchTokenPtr& token) {
    if (token && token->isSpecialToken()) return TagImageButton::WhoIsThisTitle;
    std::string label = token ? token->displayValue().value_or("") : "";
    return label.empty() ? " " : label;
}

}  // namespace

TagImageButton::TagImageButton() : views::Button(views::ButtonType::Custom) {}

std::shared_ptr<TagImageButton> TagImageButton::create(SearchTokenPtr token,
                                                       std::weak_ptr<TagImageButtonDelegate> delegate) {
    auto button = views::Button::createAs<TagImageButton>();
    button->token_ = std::move(token);
    button->delegate = std::move(delegate);
    if (button->token_ && button->token_->isSpecialToken()) {
        auto owner = button->delegate.lock();
        // Asked only here, so a later change of the delegate's answer does not recolour the
        // button. With no live delegate the plain version is used.
        button->buttonImage_ = button->whoIsThisImage(owner && owner->specialTokenInColor());
    } else {
        button->buttonImage_ = button->imageFromData();
    }
    // If no picture could be made, the button gets a zero size instead of reading a null image.
    button->setFrame({0, 0, button->buttonImage_ ? button->buttonImage_->size().width : 0,
                      button->buttonImage_ ? button->buttonImage_->size().height : 0});
    button->setImage(button->buttonImage_, views::ControlState::Normal);
    // The button owns its recognizers, so their actions must not own the button.
    std::weak_ptr<TagImageButton> weak = button;
    button->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer&) {
            if (auto me = weak.lock()) me->buttonPressed();
        }));
    button->addGestureRecognizer(
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            if (auto me = weak.lock()) me->buttonLongPressed(recognizer);
        }));
    return button;
}

void TagImageButton::buttonPressed() {
    if (auto owner = delegate.lock()) owner->tagButtonPressed(*this);
}

void TagImageButton::buttonLongPressed(views::GestureRecognizer& recognizer) {
    // Tells the delegate once per long press, not again for each later state.
    if (recognizer.state() != views::GestureState::Began) return;
    if (auto owner = delegate.lock()) owner->tagButtonLongPressed(*this);
}

// Copes with a null token: empty label, no icon, regular weight. imageWithLabel() then swaps the
// empty label for a space.
std::shared_ptr<gfx::Image> TagImageButton::imageFromData() const {
    return imageWithLabel(token_ ? token_->displayValue().value_or("") : "",
                          token_ ? tagIcon(token_->instanceIconName(false)) : nullptr,
                          token_ && token_->isPredefinedTag(), gfx::Color::white(), gfx::Color::black());
}

std::shared_ptr<gfx::Image> TagImageButton::whoIsThisImage(bool inColor) const {
    if (inColor) {
        return imageWithLabel(WhoIsThisTitle, whoIsThisColorIcon(), false, Theme::color(ColorRole::tag),
                              gfx::Color::white());
    }
    return imageWithLabel(WhoIsThisTitle, whoIsThisPlainIcon(), false, gfx::Color::white(),
                          gfx::Color::black());
}

gfx::AttributedString TagImageButton::makeAttributedString(const std::string& text, bool predefined,
                                                           const gfx::Color& color) {
    gfx::Font font = Theme::font(predefined ? Theme::Semibold : Theme::Regular, 16);
    return gfx::AttributedString(text, gfx::TextAttributes{.font = font, .foregroundColor = color});
}

gfx::Size TagImageButton::sizeOfString(const gfx::AttributedString& text) {
    return gfx::TextLayout(text).size();
}

void TagImageButton::drawString(const gfx::AttributedString& text, gfx::Context& context,
                                const gfx::Rect& rect) {
    // The layout wraps at the rectangle's width, and the clip cuts off what still falls outside.
    // Save and restore keep that clip from affecting later drawing in the same context.
    gfx::TextLayout layout(text);
    layout.setWidth(rect.width());
    context.save();
    context.clipToRect(rect);
    context.drawText(layout, rect.origin);
    context.restore();
}

// The icon is a square as high as the text. Across, the sum is 6 before the icon, 3 between icon
// and text, and 6 after the text; down, it is 3 above and 3 below. Text of 50.2 by 19 gives 51 +
// 12 + 19 + 3 = 85 by 25.
gfx::Size TagImageButton::imageSize(const gfx::Size& textSize) {
    const double side = textSize.height;
    return {std::ceil(textSize.width) + 12 + side + 3, std::ceil(textSize.height) + 6};
}

// The flag picks the font weight and so changes the width: pass the same value that the drawing
// will use. The icon's space is counted whether or not there is an icon.
gfx::Size TagImageButton::calculateTagViewSizeForToken(const SearchTokenPtr& token, bool predefined) {
    return imageSize(sizeOfString(makeAttributedString(tagLabel(token), predefined, gfx::Color::black())));
}

std::shared_ptr<gfx::Image> TagImageButton::imageWithLabel(const std::string& label,
                                                           const std::shared_ptr<gfx::Image>& icon,
                                                           bool isPredefinedTag, const gfx::Color& background,
                                                           const gfx::Color& textColor) {
    auto text = makeAttributedString(label.empty() ? " " : label, isPredefinedTag, textColor);
    const gfx::Size textSize = sizeOfString(text);
    const double side = textSize.height;
    const gfx::Size size = imageSize(textSize);
    gfx::BitmapContext context(size, views::Screen::main().scale(), false);
    // The null result reaches create(), which answers it with an empty frame.
    if (!context.isValid()) return nullptr;
    context.setFillColor(background);
    context.beginPath();
    context.addRoundedRect({0, 0, size.width, size.height}, 3);
    context.fillPath();
    // The icon sits 6 points from the left and 3 points above the bottom edge; the text starts 3 points
    // below the top edge, right of the icon.
    if (icon) context.drawImage(*icon, gfx::Rect{6, size.height - 3 - side, side, side});
    // The rectangle takes the full picture's width, not just what is left beside the icon, so the
    // measured text has room to stay on one line: in the example above, 51 points of text get 85.
    drawString(text, context, {side + 9, 3, size.width, size.height});
    return context.makeImage();
}

}  // namespace murvel
