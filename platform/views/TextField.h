// A one-line editable text: plain text with a placeholder while empty, optional secure entry (shown as
// bullets), a border style and a clear button. Tapping it (or becomeFirstResponder) starts editing when the
// delegate agrees; editing brings up the keyboard, and ending it hides the keyboard unless another text
// field takes over. What the keyboard types arrives through insertText, deleteBackward and pressReturn
// (the test driver and the desktop host call them); every change is first offered to the delegate. While
// editing, a caret in the tint colour blinks at the end of the text (solid for a moment after each change),
// and a text too long for the field shows its end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "gfx/Font.h"
#include "gfx/ParagraphStyle.h"
#include "views/Control.h"
#include "views/KeyInput.h"

namespace base {
class Timer;
}

namespace views {

class TextField;

// A range of the text in bytes of its UTF-8 form.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class KeyboardAppearance { Default = 0, Dark = 1, Light = 2 };
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    EmailAddress = 7
};
enum class ReturnKeyType { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };
// What the keyboard may change in what is typed; the desktop keyboard types every key as it is.
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };

class TextField : public Control {
public:
    explicit TextField(const gfx::Rect& frame = {});
    static std::shared_ptr<TextField> create(const gfx::Rect& frame = {});
    ~TextField() override;

    // Setting the text directly asks no delegate and sends no event.
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    gfx::Color placeholderColor = gfx::Color::fromWhite(0.7);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    // Outside editing, a text wider than the field is drawn in a smaller font, down to minimumFontSize,
    // before its end is cut off.
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    // Height of the keyboard this field brings up.
    double keyboardHeight = 336;

    std::weak_ptr<TextFieldDelegate> delegate;

    bool isEditing() const { return editing_; }
    // The text as drawn: bullets for secure entry.
    std::string displayedText() const;
    // True when the clear button is shown now.
    bool isClearButtonVisible() const;
    // Where the caret goes (bounds coordinates), and whether it is drawn now (editing, in its on phase).
    gfx::Rect caretRect() const;
    bool isCaretVisible() const { return editing_ && caretOn_; }
    static constexpr double caretBlinkInterval = 0.5;

    // Typing. Each change is offered to the delegate (textFieldShouldChangeCharacters) and, when accepted,
    // sends EditingChanged and posts "UITextFieldTextDidChangeNotification". Only while editing.
    bool replaceCharacters(TextRange range, const std::string& replacement);
    bool insertText(const std::string& text);
    // Removes the selection, else the character before the caret (a whole UTF-8 sequence).
    bool deleteBackward();
    // Removes the selection, else the character after the caret.
    bool deleteForward();
    // The desktop's editing keys: Backspace, Delete, Return, the arrows (Ctrl: by word; Shift: extends the
    // selection), Home and End, Ctrl+A (select all), Ctrl+C, Ctrl+X and Ctrl+V (the clipboard; a secure field
    // gives nothing to copy or cut). True when the key was used.
    bool keyPressed(const KeyPress& press);
    // The caret (byte offset into the text) and the selection (empty at the caret when nothing is selected).
    size_t caretOffset() const { return caret_; }
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    void selectAll();
    // The return key: asks textFieldShouldReturn; when it agrees, sends EditingDidEndOnExit.
    void pressReturn();
    // The clear button: asks textFieldShouldClear, then empties the text (EditingChanged).
    void clear();

    // Where the text, the placeholder and the clear button go; subclasses move them (margins).
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect clearButtonRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect borderRectForBounds(const gfx::Rect& bounds) const { return bounds; }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;

protected:
    void endTracking(const Touch* touch) override;

private:
    void textDidChange();
    // Shows the caret and starts its blinking over (stops it when not editing).
    void restartCaret();
    // The displayed text's natural width.
    double textWidth() const;
    // The displayed width of the text's first `offset` bytes.
    double prefixWidth(size_t offset) const;
    // Where the displayed text starts in the editing area (it shifts left to keep the caret in view).
    double textOriginX(const gfx::Rect& area) const;
    size_t previousBoundary(size_t offset, bool word) const;
    size_t nextBoundary(size_t offset, bool word) const;
    void moveCaret(size_t offset, bool extend);

    std::string text_;
    std::string placeholder_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    bool secure_ = false;
    bool editing_ = false;
    bool caretOn_ = false;
    size_t caret_ = 0, anchor_ = 0;  // the selection runs between them
    std::shared_ptr<base::Timer> caretTimer_;
};

}  // namespace views
