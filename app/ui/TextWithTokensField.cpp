/*
 * Keeps three things in step: the owner's token list, the pills that stand for it while the field
 * is edited, and the marks stored as text. Editing starts by turning the list into pills and ends
 * by dropping them for a joined line of titles or a count. In between, key presses and taps pass
 * through selectToken and deselectSelectedToken, which change the pills' states and the marked
 * text together. layoutTokenViews moves tokenCaret_, and the text rectangle is computed from it,
 * so the pills have to be placed before that rectangle is used.
 */
#include "ui/TextWithTokensField.h"

#include <cmath>

#include "base/SharedSelf.h"
#include "base/Text.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Touch.h"

namespace murvel {

namespace {

std::string tokenTitle(const SearchTokenPtr& token) {
    return token ? token->displayValue().value_or("") : "";
}

// The title laid out as the pill shows it: one line, cut at the tail within `width`.
std::unique_ptr<gfx::TextLayout> pillTitleLayout(const std::string& title, const gfx::Font& font,
                                                 double width) {
    auto layout = std::make_unique<gfx::TextLayout>(title, font, gfx::Color::black());
    // A pill whose maxWidth is still 0 asks for a width of -14; the floor of 1 keeps the layout's
    // width positive.
    layout->setWidth(std::max(width, 1.0));
    layout->setMaxLines(1);
    layout->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    return layout;
}

std::string tokenSummaryText(const std::string& format, std::size_t count) {
    std::string out = format;
    auto at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(count));
    return out;
}

}  // namespace

// --- The pill ---

TextFieldTokenControl::TextFieldTokenControl(SearchTokenPtr token)
    : views::Control(gfx::Rect{}), searchToken(std::move(token)) {
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
}

gfx::Size TextFieldTokenControl::titleSize() const {
    return pillTitleLayout(tokenTitle(searchToken), font, maxWidth - 14)->size();
}

gfx::Size TextFieldTokenControl::sizeThatFits(gfx::Size) const {
    auto title = titleSize();
    // A title of 40.6 by 17.2 gives a pill of 55 by 25. Rounding down after adding 15 still leaves
    // more than the title's width once drawRect takes off its 14 (55 - 14 = 41), so a title that
    // fitted here is not cut when drawn.
    double height = std::floor(static_cast<float>(title.height + 8));
    double width = std::floor(static_cast<float>(title.width + 15));
    // A title cut at the tail fills the pill, which stays within its widest.
    if (maxWidth > 0) width = std::min(width, maxWidth);
    return {std::max(width, height - 3), height};
}

void TextFieldTokenControl::setHighlighted(bool highlighted) {
    views::Control::setHighlighted(highlighted);
    setNeedsDisplay();
}

void TextFieldTokenControl::setSelected(bool selected) {
    views::Control::setSelected(selected);
    setNeedsDisplay();
}

void TextFieldTokenControl::createTokenPath(gfx::Context& context, gfx::Size size, bool inner) {
    // Four quarter arcs centred 4 points in from the corners: a rounded rectangle whose straight edges lie
    // `inset - radius` inside the bounds.
    const double inset = 4;
    // On a screen of scale 2 the inner radius is 3.5, so the path starts 0.5 inside the bounds;
    // the outer one has radius 4 and starts at 0.
    const double radius = inner ? inset - 1 / views::Screen::main().scale() : inset;
    const double edge = inset - radius;
    context.beginPath();
    context.addRoundedRect({edge, edge, size.width - 2 * edge, size.height - 2 * edge}, radius);
}

void TextFieldTokenControl::drawRect(gfx::Context& context, const gfx::Rect&) {
    const auto size = bounds().size;
    context.setFillColor(Theme::color(isSelected() || isHighlighted() ? ColorRole::fieldTokenSelected
                                                                      : ColorRole::fieldToken));
    createTokenPath(context, size, true);
    context.fillPath();
    auto layout = pillTitleLayout(tokenTitle(searchToken), font, std::ceil(size.width - 14));
    double margin = std::floor((size.height - layout->size().height) / 2);
    context.drawText(*layout, {7, margin - 1});
}

// --- The field ---

TextWithTokensField::TextWithTokensField(const gfx::Rect& frame)
    : views::TextField(frame), height_(frame.height()) {}

std::shared_ptr<TextWithTokensField> TextWithTokensField::create(const gfx::Rect& frame) {
    auto field = std::make_shared<TextWithTokensField>(frame);
    field->awakeFromNib();
    return field;
}

void TextWithTokensField::awakeFromNib() {
    addTarget([this](views::Control&) { didBeginEditing(); }, views::ControlEvent::EditingDidBegin);
    addTarget([this](views::Control&) { didEndEditing(); }, views::ControlEvent::EditingDidEnd);
    addTarget([this](views::Control&) { didChangeText(); }, views::ControlEvent::EditingChanged);
    delegate = base::strongSelf(this);
    views::TextField::setText(noTextString);
    autocapitalizationType = views::TextAutocapitalizationType::None;
    autocorrectionType = views::TextAutocorrectionType::No;
    placeHolderLabel_ = std::make_shared<views::Label>();
    placeHolderLabel_->setFrame(views::TextField::placeholderRectForBounds(bounds()));
    placeHolderLabel_->setFont(font());
    placeHolderLabel_->setTextColor(Theme::color(ColorRole::placeholderText));
    placeHolderLabel_->setText(placeholder());
    placeHolderLabel_->setUserInteractionEnabled(false);
    addSubview(placeHolderLabel_);
    showOrHidePlaceHolderLabel();
}

bool TextWithTokensField::hasOwnerTokens() const {
    return !tokens().empty();
}

std::vector<SearchTokenPtr> TextWithTokensField::tokens() const {
    auto owner = tokenDelegate.lock();
    return owner ? owner->tokens() : std::vector<SearchTokenPtr>{};
}

void TextWithTokensField::setText(std::string text) {
    views::TextField::setText(text.empty() ? noTextString : std::move(text));
    showOrHidePlaceHolderLabel();
}

std::string TextWithTokensField::userText() const {
    std::string out = text();
    for (auto at = out.find(noTextString); at != std::string::npos; at = out.find(noTextString, at)) {
        out.erase(at, noTextString.size());
    }
    return out;
}

void TextWithTokensField::showOrHidePlaceHolderLabel() {
    if (!placeHolderLabel_) return;
    if (placeHolderLabel_->text() != placeholder()) placeHolderLabel_->setText(placeholder());
    placeHolderLabel_->setHidden(!(text() == noTextString && !hasOwnerTokens()));
}

void TextWithTokensField::movePlaceHolderLabel() {
    if (!placeHolderLabel_) return;
    // With no pills the caret stands at x 10 and the typed text starts 2 further on, so 12 lines
    // the placeholder up with it.
    const gfx::Rect frame = bounds().offsetBy(12, 0);
    if (!(placeHolderLabel_->frame() == frame)) placeHolderLabel_->setFrame(frame);
}

void TextWithTokensField::addToken(const SearchTokenPtr& token) {
    auto pill = std::make_shared<TextFieldTokenControl>(token);
    pill->font = font();
    tokenViews_.push_back(pill);
    // The handlers are stored in the pill itself. Capturing the shared pointer there would make
    // the pill keep itself alive, so they hold a plain one.
    auto* raw = pill.get();
    pill->addTarget([this, raw](views::Control&) { tokenTouchDown(*raw); }, views::ControlEvent::TouchDown);
    pill->addTarget([this, raw](views::Control&) { tokenTouchUpInside(*raw); },
                    views::ControlEvent::TouchUpInside);
    // Has to come before the layout, which skips pills that are not subviews of this field.
    addSubview(pill);
    layoutTokensAnimated(true);
    showOrHidePlaceHolderLabel();
}

void TextWithTokensField::removeToken(const SearchTokenPtr& token) {
    std::erase_if(tokenViews_, [&](const std::shared_ptr<TextFieldTokenControl>& pill) {
        if (pill->searchToken != token) return false;
        pill->removeFromSuperview();
        return true;
    });
    layoutTokensAnimated(true);
    showOrHidePlaceHolderLabel();
}

void TextWithTokensField::removeAllTokens() {
    for (auto& pill : tokenViews_) pill->removeFromSuperview();
    tokenViews_.clear();
    setText("");
    layoutTokensAnimated(true);
}

void TextWithTokensField::selectToken(const SearchTokenPtr& token) {
    std::shared_ptr<TextFieldTokenControl> found;
    for (auto& pill : tokenViews_) {
        if (pill->superview().get() == this && pill->searchToken == token) {
            found = pill;
            break;
        }
    }
    for (auto& pill : tokenViews_) pill->setSelected(false);
    if (found) found->setSelected(true);
    // Becoming first responder can start editing, and didBeginEditing clears the text, so the
    // selected mark is stored after it.
    becomeFirstResponder();
    setText(tokenSelectedString);
}

// Storing the no-text mark replaces the selected mark and also whatever had been typed.
void TextWithTokensField::deselectSelectedToken() {
    for (auto& pill : tokenViews_) pill->setSelected(false);
    setText(noTextString);
}

std::shared_ptr<TextFieldTokenControl> TextWithTokensField::selectedTokenView() const {
    for (const auto& pill : tokenViews_) {
        if (pill->superview().get() == this && pill->isSelected()) return pill;
    }
    return nullptr;
}

void TextWithTokensField::tokenTouchDown(TextFieldTokenControl& pill) {
    if (selectedTokenView().get() != &pill) deselectSelectedToken();
}

void TextWithTokensField::tokenTouchUpInside(TextFieldTokenControl& pill) {
    selectToken(pill.searchToken);
}

double TextWithTokensField::layoutTokenViews() {
    const double width = bounds().width();
    // In a field 320 wide with a line height of 16.7 a row is 26 high. Of three pills 100 wide,
    // two start at 10 and 114; the third would end at 318 with 8 more to keep free, so it goes to
    // the next row, at 10, 30. The height answered is then 56, the bottom of the caret's row.
    const double rowHeight = std::ceil(static_cast<float>(font().lineHeight())) + 9;
    tokenCaret_ = {10, 4};
    auto newRow = [&] {
        tokenCaret_.x = 10;
        tokenCaret_.y += rowHeight;
    };
    for (auto& pill : tokenViews_) {
        // Takes off the 10 before the first pill and the 8 kept free at the right, so the widest
        // pill just fits a fresh row and does not wrap again.
        pill->maxWidth = width - 18;
        auto size = pill->sizeThatFits({});
        if (pill->superview().get() != this) continue;
        if (tokenCaret_.x + size.width + 8 > width) newRow();
        pill->setFrame({tokenCaret_.x, tokenCaret_.y, size.width, size.height});
        tokenCaret_.x += size.width + 4;
        // Typing needs 50 points behind a pill. With the caret at 270 of 320 only 42 are left, so
        // it moves down a row, even when no pill follows.
        if (width - tokenCaret_.x - 8 < 50) newRow();
    }
    return std::ceil(tokenCaret_.y + rowHeight);
}

void TextWithTokensField::layoutTokensAnimated(bool animated) {
    double height = layoutTokenViews();
    if (height == height_) {
        movePlaceHolderLabel();
        return;
    }
    // Stored before the owner is told, so that a call back into this method from heightChanged
    // finds the new height and does not report it again.
    height_ = height;
    auto apply = [this, height] {
        if (heightChanged) heightChanged(height);
    };
    if (!animated) {
        apply();
        movePlaceHolderLabel();
        return;
    }
    auto weak = base::weakSelf(this);
    views::View::animate(0.3, apply, [this, weak](bool) {
        if (weak.lock()) movePlaceHolderLabel();
    });
}

gfx::Rect TextWithTokensField::textRectForBounds(const gfx::Rect& bounds) const {
    // An empty rectangle above the field keeps the selected mark and its caret out of sight.
    if (text() == tokenSelectedString) return {0, -20, 0, 0};
    // The typed text starts at the caret, on the row of the last pill (a pill is a line high plus 8 points).
    gfx::Rect rect = bounds.offsetBy(tokenCaret_.x + 2, tokenCaret_.y);
    // The text starts 2 after the caret and ends 8 before the right edge: in a width of 320 with
    // the caret at 218 it runs from 220 to 312.
    rect.size.width = std::max(0.0, rect.size.width - (tokenCaret_.x + 10));
    rect.size.height = std::ceil(static_cast<float>(font().lineHeight())) + 8;
    return rect;
}

gfx::Rect TextWithTokensField::placeholderRectForBounds(const gfx::Rect& bounds) const {
    return views::TextField::placeholderRectForBounds(bounds).offsetBy(0, 2);
}

void TextWithTokensField::layoutSubviews() {
    // The pills go first, because placing them sets tokenCaret_, which the text rectangle for the
    // base class's layout is computed from.
    layoutTokenViews();
    views::TextField::layoutSubviews();
    // The placeholder follows the field's size and its text, which its owner sets after the field is made.
    movePlaceHolderLabel();
    showOrHidePlaceHolderLabel();
}

bool TextWithTokensField::canPerformAction(std::string_view name) const {
    if (name == "cut" || name == "copy" || name == "select" || name == "selectAll") {
        return text() != noTextString && views::TextField::canPerformAction(name);
    }
    return views::TextField::canPerformAction(name);
}

bool TextWithTokensField::beginTracking(const views::Touch& touch) {
    if (touch.view.lock().get() == this && selectedTokenView()) deselectSelectedToken();
    setText("");
    return views::TextField::beginTracking(touch);
}

bool TextWithTokensField::textFieldShouldChangeCharacters(views::TextField&, views::TextRange,
                                                          const std::string& replacement) {
    auto owner = tokenDelegate.lock();
    auto ownerTokens = tokens();
    // With tokens A and B and nothing typed, backspace selects B and the change is refused, so the
    // selected mark stays. The next key, whichever it is, has the owner remove B and then selects
    // A; the one after removes A and leaves the no-text mark.
    if (!ownerTokens.empty() && text() == noTextString && replacement.empty()) {
        selectToken(ownerTokens.back());
        return false;
    }
    if (text() != tokenSelectedString) return true;
    if (auto pill = selectedTokenView(); pill && owner) owner->removeToken(pill->searchToken);
    ownerTokens = tokens();
    if (!ownerTokens.empty()) {
        selectToken(ownerTokens.back());
        setText(tokenSelectedString);
    } else {
        setText("");
    }
    return false;
}

bool TextWithTokensField::textFieldShouldReturn(views::TextField&) {
    auto owner = tokenDelegate.lock();
    return owner ? owner->textFieldShouldReturn(*this) : true;
}

void TextWithTokensField::didBeginEditing() {
    auto ownerTokens = tokens();
    if (ownerTokens.empty()) return;
    // With tokens the text is the summary left by didEndEditing, so it is cleared before the pills
    // take its place. Without tokens the text stays as it is.
    setText("");
    for (auto& token : ownerTokens) addToken(token);
}

void TextWithTokensField::didEndEditing() {
    double available = bounds().width();
    // Also drops typed text that was not made a token, so it does not mix with the summary.
    deselectSelectedToken();
    for (auto& pill : tokenViews_) pill->removeFromSuperview();
    tokenViews_.clear();
    auto ownerTokens = tokens();
    if (!ownerTokens.empty()) {
        std::string joined;
        for (const auto& token : ownerTokens) {
            if (!joined.empty()) joined += ", ";
            joined += tokenTitle(token);
        }
        double width = gfx::TextLayout::measure(joined, font()).width;
        auto owner = tokenDelegate.lock();
        setText(width > available && owner ? tokenSummaryText(owner->summaryFormat(), ownerTokens.size())
                                           : joined);
    } else {
        setText("");
    }
    layoutTokensAnimated(false);
    showOrHidePlaceHolderLabel();
}

void TextWithTokensField::didChangeText() {
    // Backspace with no tokens can delete the mark itself; it is put back so that the comparisons
    // with noTextString go on working.
    if (text().empty()) views::TextField::setText(noTextString);
    showOrHidePlaceHolderLabel();
}

}  // namespace murvel
