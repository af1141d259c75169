/*
 * A one-line text field: its text, caret and selection, its part in passing on first-responder
 * status, and its drawing. Typing, pasting and deleting all go through replaceCharacters, which
 * asks the delegate, edits the text and ends in textDidChange to redraw and notify; setText skips
 * both. caret_ and anchor_ are byte offsets into UTF-8 text, equal for a plain caret and different
 * for a selection. The caret, the selection and scrolled text take their positions from
 * textOriginX and prefixWidth, so they must keep measuring alike.
 */
#include "views/TextField.h"

#include <algorithm>
#include <cctype>

#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "base/Timer.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/Application.h"
#include "views/Pasteboard.h"

namespace views {

namespace {

// Set while one text field hands the keyboard to another, so that the keyboard stays up between them.
bool handingOver = false;

constexpr double clearButtonSize = 19;
constexpr double caretWidth = 2;

// Counts code points by leaving out continuation bytes, which have the form 10xxxxxx: a two-byte
// "é" counts once.
size_t utf8Length(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// Bytes from 0x80 up count as part of a word, so an accented letter does not split it. The
// unsigned cast matters, as std::isalnum is undefined for negative values.
bool isWordByte(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) || c == '_';
}

}  // namespace

TextField::TextField(const gfx::Rect& frame) : Control(frame) {
    setBackgroundColor(std::nullopt);
}

// Editing relies on shared_from_this(), so a field has to be owned by a shared_ptr, as it is here.
std::shared_ptr<TextField> TextField::create(const gfx::Rect& frame) {
    return std::make_shared<TextField>(frame);
}

TextField::~TextField() {
    if (caretTimer_) caretTimer_->invalidate();
    if (isFirstResponder()) {
        editing_ = false;
        // Calls the base version directly: the override uses shared_from_this(), which no longer
        // works during destruction, and would also ask the delegate.
        Responder::resignFirstResponder();
        Application::shared().hideKeyboard();
    }
}

void TextField::setText(std::string text) {
    text_ = std::move(text);
    // The old offsets could lie past the end of the new text, so caret and anchor both move to its
    // end.
    caret_ = anchor_ = text_.size();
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
    // One bullet per code point, not per byte. A bullet is itself three bytes long, so offsets
    // into text_ do not fit this string.
    for (size_t i = utf8Length(text_); i > 0; --i) bullets += "\u2022";
    return bullets;
}

// Called after each edit or caret move: the caret shows at once and a full blink interval starts
// again. When not editing, it only stops the timer and hides the caret.
void TextField::restartCaret() {
    if (caretTimer_) caretTimer_->invalidate();
    caretTimer_.reset();
    caretOn_ = editing_;
    setNeedsDisplay();
    if (!editing_) return;
    // A weak reference, so that the repeating timer does not keep the field alive.
    auto weak = base::weakSelf(this);
    caretTimer_ = base::Timer::scheduledTimer(caretBlinkInterval, true, [weak] {
        if (auto self = weak.lock()) {
            self->caretOn_ = !self->caretOn_;
            self->setNeedsDisplay();
        }
    });
}

double TextField::textWidth() const {
    std::string shown = displayedText();
    return shown.empty() ? 0 : gfx::TextLayout(shown, font_, textColor_).size().width;
}

// The width of the text before a byte offset of text_, as shown on screen. The caret and the
// selection edges are placed with it.
double TextField::prefixWidth(size_t offset) const {
    std::string prefix = text_.substr(0, std::min(offset, text_.size()));
    if (secure_) {
        std::string bullets;
        // The real text is cut first and its characters counted afterwards: for "aé", offset 3
        // gives two bullets.
        for (size_t i = utf8Length(prefix); i > 0; --i) bullets += "\u2022";
        prefix = std::move(bullets);
    }
    return prefix.empty() ? 0 : gfx::TextLayout(prefix, font_, textColor_).size().width;
}

double TextField::textOriginX(const gfx::Rect& area) const {
    const double natural = textWidth();
    // Leaves room for the caret after the last character.
    const double room = std::max(0.0, area.width() - caretWidth);
    if (natural > room) {
        // Too long: the caret stays in view (the end when it is at the end).
        const double caretX = prefixWidth(caret_);
        // With room for 100 points and the caret at 150, the text starts 50 points left of the
        // area and the caret lands at 100. With the caret at 40 the minimum is 0, and the text
        // starts at the left edge.
        return area.x() + std::min(0.0, room - caretX);
    }
    if (alignment_ == gfx::TextAlignment::center) return area.x() + (area.width() - natural) / 2;
    if (alignment_ == gfx::TextAlignment::right) return area.maxX() - natural;
    return area.x();
}

gfx::Rect TextField::caretRect() const {
    gfx::Rect b{{0, 0}, bounds().size};
    gfx::Rect area = editingRectForBounds(b);
    double x = textOriginX(area) + prefixWidth(caret_);
    if (text_.empty() && !placeholder_.empty() && alignment_ != gfx::TextAlignment::left) {
        // Empty under a centred or right-aligned placeholder: the caret stands just before the placeholder,
        // not through it.
        gfx::Rect shown = placeholderRectForBounds(b);
        double width = std::min(shown.width(), gfx::TextLayout::measure(placeholder_, font_, 0, 1).width);
        double start = alignment_ == gfx::TextAlignment::center ? shown.x() + (shown.width() - width) / 2
                                                                : shown.maxX() - width;
        // A centred 80-point placeholder in a 200-point area starts at 60, so the caret goes to
        // 56: its own width of 2 and a gap of 2 before it.
        x = start - caretWidth - 2;
    }
    double height = std::min(area.height(), font_.lineHeight());
    // Keeps the whole caret inside the area, also at the end of text that fills it.
    return {std::max(area.x(), std::min(x, area.maxX() - caretWidth)),
            area.y() + (area.height() - height) / 2, caretWidth, height};
}

// Also decides the text area's width, since textRectForBounds gives up space while the button
// shows. Typing the first character can therefore move aligned text.
bool TextField::isClearButtonVisible() const {
    if (text_.empty()) return false;
    switch (clearButtonMode) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        case TextFieldViewMode::Always:
            return true;
    }
    return false;
}

// Editing.

bool TextField::canBecomeFirstResponder() const {
    return isEnabled();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the field until the method returns, as a delegate or action may release its last
    // owner.
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    // A field that resigns during the base call sees the flag and leaves the keyboard up. It is
    // cleared straight afterwards, so that later resignations hide the keyboard again.
    handingOver = true;
    bool became = Responder::becomeFirstResponder();
    handingOver = false;
    if (!became) return false;
    editing_ = true;
    // Changes the text directly: the delegate is not asked and no change event is sent.
    if (clearsOnBeginEditing) text_.clear();
    caret_ = anchor_ = text_.size();
    restartCaret();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (d) d->textFieldDidBeginEditing(*this);
    base::NotificationCenter::defaultCenter().post(AppNotification::TextFieldTextDidBeginEditing, this);
    // Comes last, when the caret is set and the handlers for the start of editing have run.
    Application::shared().showKeyboard(keyboardHeight);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate.lock();
    // A refusal returns before anything has changed, so the field goes on editing.
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!Responder::resignFirstResponder()) return false;
    editing_ = false;
    // With editing_ already false this stops the blinking and hides the caret; the order of these
    // two lines matters.
    restartCaret();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (d) d->textFieldDidEndEditing(*this);
    base::NotificationCenter::defaultCenter().post(AppNotification::TextFieldTextDidEndEditing, this);
    if (!handingOver) Application::shared().hideKeyboard();
    return true;
}

// The common path for edits by the user. It returns false and changes nothing when the field is
// not editing, the location is past the end or the delegate refuses.
bool TextField::replaceCharacters(TextRange range, const std::string& replacement) {
    if (!editing_ || range.location > text_.size()) return false;
    // Safe from wrapping because the location was checked above. In "abc", location 2 with length
    // 10 is cut to length 1, and the delegate sees the cut range.
    range.length = std::min(range.length, text_.size() - range.location);
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement))
        return false;
    text_.replace(range.location, range.length, replacement);
    // The caret goes behind the new text: replacing {1, 2} in "abcd" with "X" gives "aXd" and the
    // caret at 2.
    caret_ = anchor_ = range.location + replacement.size();
    textDidChange();
    return true;
}

bool TextField::insertText(const std::string& text) {
    // Replaces the selection if there is one; with a plain caret the range is empty and this
    // inserts.
    return replaceCharacters(selectedRange(), text);
}

TextRange TextField::selectedRange() const {
    // The caret may be on either side of the anchor, depending on the direction of selecting.
    size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    return {from, to - from};
}

void TextField::setSelectedRange(TextRange range) {
    anchor_ = std::min(range.location, text_.size());
    caret_ = std::min(text_.size(), anchor_ + range.length);
    restartCaret();
}

void TextField::selectAll() {
    setSelectedRange({0, text_.size()});
}

bool TextField::deleteBackward() {
    if (caret_ != anchor_) return replaceCharacters(selectedRange(), "");
    if (caret_ == 0) return false;
    // Steps back over a whole code point, so a multi-byte character is not left half deleted.
    size_t start = previousBoundary(caret_, false);
    return replaceCharacters({start, caret_ - start}, "");
}

bool TextField::deleteForward() {
    if (caret_ != anchor_) return replaceCharacters(selectedRange(), "");
    if (caret_ >= text_.size()) return false;
    size_t end = nextBoundary(caret_, false);
    return replaceCharacters({caret_, end - caret_}, "");
}

// Finds the start of the character before the offset or, with `word`, the start of the word before
// it. The result does not split a code point.
size_t TextField::previousBoundary(size_t offset, bool word) const {
    if (offset == 0) return 0;
    if (!word || secure_) {
        // Bullets show no word breaks, so a word step in a secure field crosses the whole text.
        if (secure_ && word) return 0;
        size_t at = offset - 1;
        while (at > 0 && isContinuation(text_[at])) --at;
        return at;
    }
    // Skips separators first and then the word: in "foo bar " from 8 this passes the space and
    // stops at 4.
    size_t at = offset;
    while (at > 0 && !isWordByte(text_[at - 1])) --at;
    while (at > 0 && isWordByte(text_[at - 1])) --at;
    return at;
}

size_t TextField::nextBoundary(size_t offset, bool word) const {
    const size_t size = text_.size();
    if (offset >= size) return size;
    if (!word || secure_) {
        if (secure_ && word) return size;
        size_t at = offset + 1;
        while (at < size && isContinuation(text_[at])) ++at;
        return at;
    }
    // The mirror of previousBoundary: in "foo bar" from 3 it passes the space and the word and
    // stops at 7.
    size_t at = offset;
    while (at < size && !isWordByte(text_[at])) ++at;
    while (at < size && isWordByte(text_[at])) ++at;
    return at;
}

void TextField::moveCaret(size_t offset, bool extend) {
    caret_ = std::min(offset, text_.size());
    // When extending, the anchor stays put and the selection runs from it to the new caret.
    if (!extend) anchor_ = caret_;
    restartCaret();
}

// Returns true for keys it takes, even if nothing changed, such as Backspace at the start. False
// tells the caller that the key was not used here.
bool TextField::keyPressed(const KeyPress& press) {
    if (!editing_) return false;
    auto keep = shared_from_this();
    const bool selecting = caret_ != anchor_;
    switch (press.key) {
        case Key::Backspace:
            deleteBackward();
            return true;
        case Key::Delete:
            deleteForward();
            return true;
        case Key::Return:
            pressReturn();
            return true;
        case Key::Left:
            // Without Shift a selection collapses to its start.
            if (selecting && !press.shift)
                moveCaret(selectedRange().location, false);
            else
                moveCaret(previousBoundary(caret_, press.control), press.shift);
            return true;
        case Key::Right:
            if (selecting && !press.shift)
                moveCaret(selectedRange().location + selectedRange().length, false);
            else
                moveCaret(nextBoundary(caret_, press.control), press.shift);
            return true;
        case Key::Home:
            moveCaret(0, press.shift);
            return true;
        case Key::End:
            moveCaret(text_.size(), press.shift);
            return true;
        default:
            break;
    }
    // Without Control the letter keys are not shortcuts and are left to the caller.
    if (!press.control) return false;
    const TextRange selection = selectedRange();
    switch (press.key) {
        case Key::A:
            selectAll();
            return true;
        case Key::C:
            // Secure text stays off the pasteboard, yet the shortcut still counts as handled.
            if (!secure_ && selection.length > 0)
                Pasteboard::setText(text_.substr(selection.location, selection.length));
            return true;
        case Key::X:
            if (secure_ || selection.length == 0) return true;
            // Copied before the deletion, so the text is on the pasteboard even if the delegate
            // then refuses to remove it.
            Pasteboard::setText(text_.substr(selection.location, selection.length));
            replaceCharacters(selection, "");
            return true;
        case Key::V: {
            // One line: the clipboard's line breaks become spaces.
            std::string pasted = Pasteboard::text();
            for (char& c : pasted)
                if (c == '\n' || c == '\r' || c == '\t') c = ' ';
            // Inserting an empty string would delete the selection, so an empty clipboard does
            // nothing.
            if (!pasted.empty()) insertText(pasted);
            return true;
        }
        default:
            return false;
    }
}

// Does not end editing itself: it sends the event, and the field stays first responder unless a
// handler makes it resign.
void TextField::pressReturn() {
    if (!editing_) return;
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

// Asks textFieldShouldClear instead of the character-change question, and works without editing.
// The delegate is asked even when the text is already empty.
void TextField::clear() {
    auto keep = shared_from_this();
    if (auto d = delegate.lock(); d && !d->textFieldShouldClear(*this)) return;
    if (text_.empty()) return;
    text_.clear();
    caret_ = anchor_ = 0;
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
    // The touch area reaches 8 points beyond the button on each side, so 19 points become 35.
    // Clearing returns early and does not start editing.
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
    // In a bordered field 200 points wide, the text runs from 7 to 193, or to 168 with the button,
    // which starts at 176.
    if (isClearButtonVisible()) r.size.width = std::max(0.0, r.width() - clearButtonSize - 6);
    return r;
}

gfx::Rect TextField::editingRectForBounds(const gfx::Rect& b) const {
    return textRectForBounds(b);
}

gfx::Rect TextField::placeholderRectForBounds(const gfx::Rect& b) const {
    return textRectForBounds(b);
}

gfx::Rect TextField::clearButtonRectForBounds(const gfx::Rect& b) const {
    return {b.maxX() - clearButtonSize - 5, b.midY() - clearButtonSize / 2, clearButtonSize, clearButtonSize};
}

gfx::Size TextField::sizeThatFits(gfx::Size) const {
    gfx::Size text = gfx::TextLayout::measure(text_.empty() ? placeholder_ : displayedText(), font_, 0, 1);
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : 14;
    // The line height is the minimum, so a field with no text and no placeholder keeps its height.
    // A 20-point line needs 30 points with a border and 20 without.
    return {text.width + inset, std::max(text.height, font_.lineHeight()) + (inset > 0 ? 10 : 0)};
}

void TextField::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b = bounds();
    b.origin = {0, 0};
    gfx::Rect border = borderRectForBounds(b);
    switch (borderStyle_) {
        case TextBorderStyle::None:
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            context.setStrokeColor(gfx::Color::black());
            context.setLineWidth(1);
            // Half a point inwards, so that the 1-point stroke lies wholly inside the border
            // rectangle.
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
    gfx::Rect area = showPlaceholder ? placeholderRectForBounds(b)
                     : editing_      ? editingRectForBounds(b)
                                     : textRectForBounds(b);
    // The two branches make a temporary string, and binding it to a const reference keeps it alive
    // to the end of the method.
    const std::string& shown = showPlaceholder ? placeholder_ : displayedText();
    // Painted before the text, so the tint lies behind the letters.
    if (editing_ && caret_ != anchor_ && !showPlaceholder) {
        const TextRange selection = selectedRange();
        const double origin = textOriginX(area);
        const double from = origin + prefixWidth(selection.location);
        const double to = origin + prefixWidth(selection.location + selection.length);
        const double height = std::min(area.height(), font_.lineHeight());
        context.save();
        // Scrolled text can begin left of the area, and so can the selection.
        context.clipToRect(area);
        context.setFillColor(tintColor().withAlpha(0.25));
        context.fillRect({from, area.y() + (area.height() - height) / 2, to - from, height});
        context.restore();
    }
    if (!shown.empty() && area.width() > 0) {
        gfx::Font font = font_;
        // Not while editing, because the caret and the selection are measured with the unscaled
        // font_.
        if (adjustsFontSizeToFitWidth && !editing_ && !showPlaceholder) {
            font = font_.withSize(gfx::TextLayout::fittingFontSize(
                shown, font_, {area.width(), 0}, 1, std::min(minimumFontSize, font_.pointSize())));
        }
        gfx::TextLayout layout(shown, font, showPlaceholder ? placeholderColor : textColor_);
        // Zero when not editing, which sends long text to the branch that truncates it rather than
        // scrolling it.
        double natural = editing_ && !showPlaceholder ? layout.size().width : 0;
        // The same limit as in textOriginX, so the text starts to scroll at the width where the
        // caret does.
        if (natural > area.width() - caretWidth) {
            // Too long while editing: the caret stays in view.
            double y = area.y() + (area.height() - layout.size().height) / 2;
            context.save();
            context.clipToRect(area);
            context.drawText(layout, {textOriginX(area), y});
            context.restore();
        } else {
            // Alignment and the ellipsis need the full width, so the layout is drawn from the
            // area's left edge.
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
        // The cross keeps 32% clear on each side: in a 19-point button it runs from about 6.1 to
        // 12.9.
        double i = c.width() * 0.32;
        context.moveTo({c.minX() + i, c.minY() + i});
        context.lineTo({c.maxX() - i, c.maxY() - i});
        context.moveTo({c.maxX() - i, c.minY() + i});
        context.lineTo({c.minX() + i, c.maxY() - i});
        context.strokePath();
    }
}

}  // namespace views
