#include "views/TextField.h"

#include <algorithm>

#include "base/NotificationCenter.h"
#include "base/Timer.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/Application.h"

namespace views {

namespace {

// Set while one text field hands the keyboard to another, so that the keyboard stays up between them.
bool handingOver = false;

constexpr double clearButtonSize = 19;
constexpr double caretWidth = 2;

size_t utf8Length(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

TextField::TextField(const gfx::Rect& frame) : Control(frame) { setBackgroundColor(std::nullopt); }

std::shared_ptr<TextField> TextField::create(const gfx::Rect& frame) { return std::make_shared<TextField>(frame); }

TextField::~TextField() {
    if (caretTimer_) caretTimer_->invalidate();
    if (isFirstResponder()) {
        editing_ = false;
        Responder::resignFirstResponder();
        Application::shared().hideKeyboard();
    }
}

void TextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(const gfx::Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string bullets;
    for (size_t i = utf8Length(text_); i > 0; --i) bullets += "\u2022";
    return bullets;
}

void TextField::restartCaret() {
    if (caretTimer_) caretTimer_->invalidate();
    caretTimer_.reset();
    caretOn_ = editing_;
    setNeedsDisplay();
    if (!editing_) return;
    std::weak_ptr<View> weak = weak_from_this();
    caretTimer_ = base::Timer::scheduledTimer(caretBlinkInterval, true, [weak] {
        if (auto self = std::static_pointer_cast<TextField>(weak.lock())) {
            self->caretOn_ = !self->caretOn_;
            self->setNeedsDisplay();
        }
    });
}

double TextField::textWidth() const {
    std::string shown = displayedText();
    return shown.empty() ? 0 : gfx::TextLayout(shown, font_, textColor_).size().width;
}

gfx::Rect TextField::caretRect() const {
    gfx::Rect b{{0, 0}, bounds().size};
    gfx::Rect area = editingRectForBounds(b);
    double width = std::min(textWidth(), std::max(0.0, area.width() - caretWidth));
    double x = area.x() + width;
    if (alignment_ == gfx::TextAlignment::center) {
        x = area.x() + (area.width() + width) / 2;
    } else if (alignment_ == gfx::TextAlignment::right) {
        x = area.maxX() - caretWidth;
    }
    double height = std::min(area.height(), font_.lineHeight());
    return {std::max(area.x(), std::min(x, area.maxX() - caretWidth)), area.y() + (area.height() - height) / 2, caretWidth,
            height};
}

bool TextField::isClearButtonVisible() const {
    if (text_.empty()) return false;
    switch (clearButtonMode) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
        case TextFieldViewMode::Always: return true;
    }
    return false;
}

// Editing.

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    handingOver = true;
    bool became = Responder::becomeFirstResponder();
    handingOver = false;
    if (!became) return false;
    editing_ = true;
    if (clearsOnBeginEditing) text_.clear();
    restartCaret();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (d) d->textFieldDidBeginEditing(*this);
    base::NotificationCenter::defaultCenter().post(AppNotification::TextFieldTextDidBeginEditing, this);
    Application::shared().showKeyboard(keyboardHeight);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!Responder::resignFirstResponder()) return false;
    editing_ = false;
    restartCaret();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (d) d->textFieldDidEndEditing(*this);
    base::NotificationCenter::defaultCenter().post(AppNotification::TextFieldTextDidEndEditing, this);
    if (!handingOver) Application::shared().hideKeyboard();
    return true;
}

bool TextField::replaceCharacters(TextRange range, const std::string& replacement) {
    if (!editing_ || range.location > text_.size()) return false;
    range.length = std::min(range.length, text_.size() - range.location);
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    text_.replace(range.location, range.length, replacement);
    textDidChange();
    return true;
}

bool TextField::insertText(const std::string& text) { return replaceCharacters({text_.size(), 0}, text); }

bool TextField::deleteBackward() {
    if (text_.empty()) return false;
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    return replaceCharacters({start, text_.size() - start}, "");
}

void TextField::pressReturn() {
    if (!editing_) return;
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

void TextField::clear() {
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldClear(*this)) return;
    if (text_.empty()) return;
    text_.clear();
    textDidChange();
}

void TextField::textDidChange() {
    restartCaret();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    base::NotificationCenter::defaultCenter().post(AppNotification::TextFieldTextDidChange, this);
}

void TextField::endTracking(const Touch* touch) {
    if (!touch || !isTouchInside()) return;
    gfx::Point p = touch->locationInView(this);
    if (isClearButtonVisible() && clearButtonRectForBounds(bounds()).insetBy(-8, -8).contains(p)) {
        clear();
        return;
    }
    becomeFirstResponder();
}

// Geometry and drawing.

gfx::Rect TextField::textRectForBounds(const gfx::Rect& b) const {
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    gfx::Rect r = b.insetBy(inset, 0);
    if (isClearButtonVisible()) r.size.width = std::max(0.0, r.width() - clearButtonSize - 6);
    return r;
}

gfx::Rect TextField::editingRectForBounds(const gfx::Rect& b) const { return textRectForBounds(b); }

gfx::Rect TextField::placeholderRectForBounds(const gfx::Rect& b) const { return textRectForBounds(b); }

gfx::Rect TextField::clearButtonRectForBounds(const gfx::Rect& b) const {
    return {b.maxX() - clearButtonSize - 5, b.midY() - clearButtonSize / 2, clearButtonSize, clearButtonSize};
}

gfx::Size TextField::sizeThatFits(gfx::Size) const {
    gfx::Size text = gfx::TextLayout::measure(text_.empty() ? placeholder_ : displayedText(), font_, 0, 1);
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : 14;
    return {text.width + inset, std::max(text.height, font_.lineHeight()) + (inset > 0 ? 10 : 0)};
}

void TextField::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b = bounds();
    b.origin = {0, 0};
    gfx::Rect border = borderRectForBounds(b);
    switch (borderStyle_) {
        case TextBorderStyle::None: break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            context.setStrokeColor(gfx::Color::black());
            context.setLineWidth(1);
            context.strokeRect(border.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::RoundedRect:
            context.setFillColor(gfx::Color::white());
            context.beginPath();
            context.addRoundedRect(border.insetBy(0.5, 0.5), 5);
            context.fillPath();
            context.setStrokeColor(gfx::Color::fromWhite(0.8));
            context.setLineWidth(1);
            context.beginPath();
            context.addRoundedRect(border.insetBy(0.5, 0.5), 5);
            context.strokePath();
            break;
    }
    bool showPlaceholder = text_.empty();
    gfx::Rect area = showPlaceholder ? placeholderRectForBounds(b) : editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    const std::string& shown = showPlaceholder ? placeholder_ : displayedText();
    if (!shown.empty() && area.width() > 0) {
        gfx::TextLayout layout(shown, font_, showPlaceholder ? placeholderColor : textColor_);
        double natural = editing_ && !showPlaceholder ? layout.size().width : 0;
        if (natural > area.width() - caretWidth) {
            // Too long while editing: the end stays in view, next to the caret.
            double y = area.y() + (area.height() - layout.size().height) / 2;
            context.save();
            context.clipToRect(area);
            context.drawText(layout, {area.maxX() - caretWidth - natural, y});
            context.restore();
        } else {
            layout.setWidth(area.width());
            layout.setMaxLines(1);
            layout.setLineBreakMode(gfx::LineBreakMode::truncateTail);
            layout.setAlignment(alignment_);
            double y = area.y() + (area.height() - layout.size().height) / 2;
            context.drawText(layout, {area.x(), y});
        }
    }
    if (isCaretVisible()) {
        context.setFillColor(tintColor());
        context.fillRect(caretRect());
    }
    if (isClearButtonVisible()) {
        gfx::Rect c = clearButtonRectForBounds(b);
        context.setFillColor(gfx::Color::fromWhite(0.7));
        context.fillEllipse(c);
        context.setStrokeColor(gfx::Color::white());
        context.setLineWidth(1.5);
        context.beginPath();
        double i = c.width() * 0.32;
        context.moveTo({c.minX() + i, c.minY() + i});
        context.lineTo({c.maxX() - i, c.maxY() - i});
        context.moveTo({c.maxX() - i, c.minY() + i});
        context.lineTo({c.minX() + i, c.maxY() - i});
        context.strokePath();
    }
}

}  // namespace views
