// A key pressed on the desktop's keyboard, and the screens that take keys without a text field: the window
// host hands a key that no text field takes to the front-most presented view controller when it adopts
// `KeyInputHandler` (a keypad on screen answers the keyboard's digits as its own keys).
#pragma once

namespace views {

enum class Key { Other, Digit, Backspace, Delete, Return, Escape, Left, Right, Home, End, A, C, X, V };

struct KeyPress {
    Key key = Key::Other;
    int digit = 0;  // Key::Digit: 0 to 9 (the number row and the keypad)
    bool control = false;
    bool shift = false;
};

class KeyInputHandler {
public:
    virtual ~KeyInputHandler() = default;
    // True when the key was used.
    virtual bool keyPressed(const KeyPress& press) = 0;
};

}  // namespace views
