/*
 * Drives a text field as a user would, with taps, typed text, Return and single key presses, and
 * checks its text, caret, clear button and keyboard. The fixture puts one field in a visible
 * window and records two streams: the delegate's questions and reports in `log`, and the keyboard
 * and text field notifications in `posted`. A test first gets the field editing, by a tap or
 * becomeFirstResponder, since typed text has nowhere to go before that. Several tests clear a
 * stream midway so that the next comparison covers just the later steps. Offsets into the text
 * count UTF-8 bytes, so "é" takes two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "base/NotificationCenter.h"
#include "gfx/TextLayout.h"
#include "views/Application.h"
#include "views/Pasteboard.h"
#include "views/Renderer.h"
#include "views/TextField.h"
#include "views/Window.h"

using namespace views;

namespace {

// Each question is logged before it is answered, so a refused one appears in `calls` too; the
// flags below decide the answers.
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> calls;
    bool allowBegin = true;
    bool allowEnd = true;
    bool allowReturn = true;
    // A change is refused when its new text contains this. A deletion offers empty text and so
    // passes.
    std::string forbidden = "!";
    bool textFieldShouldBeginEditing(TextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& text) override {
        // Written as location+length of the replaced range, then the new text: "change 5+1 ''"
        // deletes one byte at offset 5, "change 0+0 'hé'" inserts at the start.
        calls.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) +
                        " '" + text + "'");
        return text.find(forbidden) == std::string::npos;
    }
    bool textFieldShouldReturn(TextField&) override {
        calls.push_back("shouldReturn");
        return allowReturn;
    }
};

class TextFieldTest : public views::test::ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        window->makeKeyAndVisible();
        // Covers x 20 to 220 and y 100 to 130 in the window, so the taps at (50, 115) land on it.
        field->setFrame({20, 100, 200, 30});
        field->delegate = log;
        window->addSubview(field);
        token = base::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const base::Notification& n) {
                // rfind from position 0 can match at the very start only, which makes this a
                // prefix test. Other notifications are dropped, so tests can compare `posted` as a
                // whole.
                if (n.name.rfind("UIKeyboardWill", 0) == 0 || n.name.rfind("UITextField", 0) == 0)
                    posted.push_back(n.name);
            });
    }
    void TearDown() override {
        // Ends editing before the base class tears down. The delegate is asked here as well, so a
        // test that sets allowEnd to false has to set it back, or the field refuses and stays
        // first responder.
        field->resignFirstResponder();
        ViewsTest::TearDown();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    TestDriver driver{window};
    std::shared_ptr<TextField> field = TextField::create();
    std::shared_ptr<FieldLog> log = std::make_shared<FieldLog>();
    std::vector<std::string> posted;
    // Declared after `posted`, which the observer's closure writes to, so it is destroyed first.
    base::ObserverToken token;
};

TEST_F(TextFieldTest, TapStartsEditingWithTheKeyboardAndResigningHidesIt) {
    log->allowBegin = false;
    // The tap reaches the field and logs one "shouldBegin"; the refusal then stops both the
    // editing and the keyboard.
    driver.tap({50, 115});
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Application::shared().isKeyboardVisible());

    log->allowBegin = true;
    std::vector<std::string> events;
    field->addTarget([&](Control&) { events.push_back("begin"); }, ControlEvent::EditingDidBegin);
    field->addTarget([&](Control&) { events.push_back("end"); }, ControlEvent::EditingDidEnd);
    driver.tap({50, 115});
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Application::shared().isKeyboardVisible());
    // Comparing the whole vector also shows that the refused tap posted nothing, and it fixes the
    // order: editing begins, then the keyboard is announced.
    EXPECT_EQ(posted, (std::vector<std::string>{AppNotification::TextFieldTextDidBeginEditing,
                                                AppNotification::KeyboardWillShow}));

    log->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isEditing());
    log->allowEnd = true;
    posted.clear();
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Application::shared().isKeyboardVisible());
    EXPECT_EQ(posted, (std::vector<std::string>{AppNotification::TextFieldTextDidEndEditing,
                                                AppNotification::KeyboardWillHide}));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    // The first "shouldBegin" is the refused tap and the first "shouldEnd" the refused
    // resignation; neither is followed by a "did" call.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "shouldEnd",
                                                    "shouldEnd", "didEnd"}));
}

TEST_F(TextFieldTest, KeyboardStaysUpWhenAnotherFieldTakesOver) {
    auto other = TextField::create({20, 200, 200, 30});
    window->addSubview(other);
    field->becomeFirstResponder();
    // Drops what the first field posted on beginning, so the checks below concern the handover
    // alone.
    posted.clear();
    driver.tap({50, 215});
    EXPECT_TRUE(other->isEditing());
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(Application::shared().isKeyboardVisible());
    // The new field announces its keyboard again; nothing says it went away.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(AppNotification::KeyboardWillHide)), 0);
    EXPECT_EQ(posted.back(), AppNotification::KeyboardWillShow);
    // Hiding the keyboard also ends the editing of the field that owned it.
    TestDriver::dismissKeyboard();
    EXPECT_FALSE(other->isEditing());
    EXPECT_EQ(posted.back(), AppNotification::KeyboardWillHide);
}

TEST_F(TextFieldTest, TypingIsOfferedToTheDelegateFirst) {
    std::vector<std::string> changes;
    field->addTarget([&](Control& c) { changes.push_back(static_cast<TextField&>(c).text()); },
                     ControlEvent::EditingChanged);
    EXPECT_FALSE(TestDriver::typeText("x"));  // not editing: nowhere to type
    field->becomeFirstResponder();
    // Removes the calls made on becoming first responder, so that index 0 below is the first typed
    // change.
    log->calls.clear();
    // Offered as one change, not letter by letter; it fills three bytes, one for "h" and two for
    // "é".
    EXPECT_TRUE(TestDriver::typeText("hé"));
    EXPECT_FALSE(TestDriver::typeText("!"));
    EXPECT_TRUE(TestDriver::typeText("llo"));
    // "héllo" is six bytes. The deletions are 5+1, 4+1, 3+1 and then 1+2, where the two bytes of
    // "é" go together and leave "h".
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(TestDriver::typeBackspace());
    EXPECT_EQ(field->text(), "h");
    EXPECT_EQ(changes, (std::vector<std::string>{"hé", "héllo", "héll", "hél", "hé", "h"}));
    EXPECT_EQ(log->calls[0], "change 0+0 'hé'");
    // The refused "!" is logged at offset 3 but changes nothing, so "llo" goes in at 3 as well and
    // takes index 2.
    EXPECT_EQ(log->calls[1], "change 3+0 '!'");
    EXPECT_EQ(log->calls[3], "change 5+1 ''");
    EXPECT_EQ(log->calls.back(), "change 1+2 ''");  // one character, not one byte
    // Two accepted insertions and four deletions make six; the refused "!" posts nothing.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(AppNotification::TextFieldTextDidChange)),
              6);
    // A range beyond the text is refused without asking.
    EXPECT_FALSE(field->replaceCharacters({10, 1}, "x"));
    // Setting the text from code asks nobody.
    log->calls.clear();
    // No EditingChanged event is sent either, so `changes` keeps its six entries.
    field->setText("abc");
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(changes.size(), 6u);
}

TEST_F(TextFieldTest, ReturnSecureEntryAndClearButton) {
    int exits = 0;
    field->addTarget([&](Control&) { ++exits; }, ControlEvent::EditingDidEndOnExit);
    field->becomeFirstResponder();
    // The refused Return sends no event, so `exits` counts the second press alone. Even the
    // accepted one leaves the field editing, as the visible clear button below shows.
    log->allowReturn = false;
    TestDriver::pressReturn();
    log->allowReturn = true;
    TestDriver::pressReturn();
    EXPECT_EQ(exits, 1);

    field->setSecureTextEntry(true);
    field->setText("pässword");
    // One bullet for each character, not for each byte: "pässword" has eight characters in nine
    // bytes.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(field->text(), "pässword");

    field->clearButtonMode = TextFieldViewMode::WhileEditing;
    EXPECT_TRUE(field->isClearButtonVisible());
    // The button's rectangle is in the field's own coordinates, while the driver taps at window
    // points, so it has to be converted first.
    gfx::Rect button = field->convertRectTo(field->clearButtonRectForBounds(field->bounds()), nullptr);
    EXPECT_LT(field->textRectForBounds(field->bounds()).maxX(),
              field->clearButtonRectForBounds(field->bounds()).minX());
    driver.tap(button.center());
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isClearButtonVisible());
    field->resignFirstResponder();
    // Text alone does not bring the button back once editing is over.
    field->setText("abc");
    EXPECT_FALSE(field->isClearButtonVisible());  // only while editing
}

// An empty field whose placeholder is centred or right-aligned shows its caret before the placeholder, never
// through it.
TEST_F(TextFieldTest, TheCaretOfAnEmptyFieldStandsBeforeItsPlaceholder) {
    field->setPlaceholder("Name");
    // Needed to work out where the placeholder's first letter starts, as its rectangle can be
    // wider than the text.
    const double width = gfx::TextLayout::measure("Name", field->font(), 0, 1).width;
    for (auto alignment : {gfx::TextAlignment::center, gfx::TextAlignment::right}) {
        field->setTextAlignment(alignment);
        field->becomeFirstResponder();
        gfx::Rect shown = field->placeholderRectForBounds(field->bounds());
        // With a rectangle from 0 to 200 and a text 40 wide, the centred text would start at 80
        // and the right-aligned one at 160.
        double start = alignment == gfx::TextAlignment::center ? shown.x() + (shown.width() - width) / 2
                                                               : shown.maxX() - width;
        EXPECT_LE(field->caretRect().maxX(), start);
        // Together with the line above, this pins the caret's right edge to the six points before
        // the placeholder.
        EXPECT_GT(field->caretRect().maxX(), start - 6);
        TestDriver::typeText("N");  // with text, the caret follows the text again
        EXPECT_GT(field->caretRect().x(), start);
        // Emptying the field and ending the editing lets the next alignment start from the same
        // state.
        field->setText("");
        field->resignFirstResponder();
    }
}

TEST_F(TextFieldTest, CaretBlinksAtTheEndOfTheTextWhileEditing) {
    // A pure colour lets the caret be recognised by an exact comparison of one pixel.
    field->setTintColor(gfx::Color(1, 0, 0));
    // The caret's middle, in the field's picture: red while it shows.
    auto caretShown = [&] {
        // Asked anew on each call, because the caret moves with the text. Its position in the
        // field serves directly as a position in the picture.
        gfx::Rect caret = field->caretRect();
        auto pixel = Renderer::snapshot(*field)->pixelAt(static_cast<int>(caret.midX()),
                                                         static_cast<int>(caret.midY()));
        return pixel == gfx::Color(1, 0, 0);
    };
    EXPECT_FALSE(field->isCaretVisible());
    EXPECT_FALSE(caretShown());
    field->becomeFirstResponder();
    EXPECT_TRUE(caretShown());
    double emptyX = field->caretRect().x();
    TestDriver::typeText("hello");
    EXPECT_GT(field->caretRect().x(), emptyX + 20);
    EXPECT_TRUE(caretShown());

    // Each interval flips the caret, so one hides it and two bring it back. The flag and the
    // painted pixel are both checked.
    advance(TextField::caretBlinkInterval);
    EXPECT_FALSE(field->isCaretVisible());
    EXPECT_FALSE(caretShown());
    advance(TextField::caretBlinkInterval);
    EXPECT_TRUE(field->isCaretVisible());
    // Puts the caret in its hidden phase, so that its showing after the next letter must come from
    // the typing.
    advance(TextField::caretBlinkInterval);
    TestDriver::typeText("x");  // typing shows it again at once
    EXPECT_TRUE(field->isCaretVisible());

    // A text longer than the field keeps its end, and the caret, inside.
    TestDriver::typeText(std::string(80, 'w'));
    // The caret's rectangle is measured in the field, not along the text, so it stays within the
    // width however long the text grows.
    EXPECT_LE(field->caretRect().maxX(), field->bounds().width());
    EXPECT_TRUE(caretShown());

    field->resignFirstResponder();
    EXPECT_FALSE(field->isCaretVisible());
    EXPECT_FALSE(caretShown());
}

}  // namespace

namespace {

// Control comes before shift: keyOf(Key::Right, true, true) is the right arrow with both held.
KeyPress keyOf(Key key, bool control = false, bool shift = false) {
    return {key, 0, control, shift};
}

}  // namespace

TEST_F(TextFieldTest, TheDesktopsEditingKeysMoveSelectAndUseTheClipboard) {
    field->becomeFirstResponder();
    TestDriver::typeText("hello big world");
    // Word moves, and an insertion at the caret.
    field->keyPressed(keyOf(Key::Left, true));
    // The text is 15 bytes long and "world" starts at 10. The next word move goes to 6, the start
    // of "big", and the plain right arrow to 7, after its "b".
    EXPECT_EQ(field->caretOffset(), 10u);
    field->keyPressed(keyOf(Key::Left, true));
    field->keyPressed(keyOf(Key::Right));
    EXPECT_EQ(field->caretOffset(), 7u);
    TestDriver::typeText("!");
    EXPECT_EQ(field->text(), "hello big world") << "the delegate refuses '!'";
    log->forbidden = "#";
    TestDriver::typeText("-");
    EXPECT_EQ(field->text(), "hello b-ig world");
    // The caret stands at 8, after the "-". Backspace removes that and returns it to 7; Delete
    // then removes the "i" behind it.
    field->keyPressed(keyOf(Key::Backspace));
    field->keyPressed(keyOf(Key::Delete));
    EXPECT_EQ(field->text(), "hello bg world");

    // Shift extends a selection; copy, cut and paste go through the clipboard; typing replaces it.
    field->keyPressed(keyOf(Key::Home));
    // From 0 the move stops at the end of "hello", not at the next word, so the space stays
    // outside the selection and survives the cut.
    field->keyPressed(keyOf(Key::Right, true, true));
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 5}));
    field->keyPressed(keyOf(Key::C, true));
    EXPECT_EQ(Pasteboard::text(), "hello");
    field->keyPressed(keyOf(Key::X, true));
    EXPECT_EQ(field->text(), " bg world");
    field->keyPressed(keyOf(Key::End));
    // Set after the cut, since cutting uses the clipboard too. Each line break turns into a space
    // when pasted, as the field holds one line.
    Pasteboard::setText("\nagain\n");
    field->keyPressed(keyOf(Key::V, true));
    EXPECT_EQ(field->text(), " bg world again ") << "one line";
    field->keyPressed(keyOf(Key::A, true));
    TestDriver::typeText("x");
    EXPECT_EQ(field->text(), "x");

    // A secure field gives nothing to copy or cut.
    field->setSecureTextEntry(true);
    // Everything is selected, so the cut has something to take, yet both the text and the
    // clipboard stay as they were. The clipboard still has its line breaks, because pasting
    // altered just the inserted copy.
    field->keyPressed(keyOf(Key::A, true));
    field->keyPressed(keyOf(Key::X, true));
    EXPECT_EQ(field->text(), "x");
    EXPECT_EQ(Pasteboard::text(), "\nagain\n");
}
