// The desktop's clipboard: text put there can be pasted into any other application. The window host connects
// it while its window is open; without a window there is no clipboard and setText() says so.
#pragma once

#include <functional>
#include <string>

namespace views {

class Clipboard {
public:
    // Puts the text on the clipboard; false when there is no clipboard or the desktop refused it.
    static bool setText(const std::string& text);
    static bool isAvailable();
    // What puts text on the desktop's clipboard (the window host, or a test); nullptr: no clipboard.
    static void setWriter(std::function<bool(const std::string&)> writer);
};

}  // namespace views
