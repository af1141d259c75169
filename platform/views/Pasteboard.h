// The desktop's clipboard for text. The window host connects it to the desktop's own clipboard while its
// window is open; without one (tests, headless) text fields copy and paste within the process, and
// hasSystem() says that nothing leaves it, so that a share to the clipboard is not offered.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace views {

class Pasteboard {
public:
    static std::string text();
    // Keeps the text and puts it on the desktop's clipboard when one is connected; false when the desktop's
    // clipboard refused it.
    static bool setText(const std::string& text);
    // Whether a desktop clipboard is connected (text put here can be pasted into any other application).
    static bool hasSystem();

    struct System {
        std::function<std::optional<std::string>()> read;
        std::function<bool(const std::string&)> write;
    };
    // The desktop's clipboard (empty functions: back to the process's own).
    static void setSystem(System system);
};

}  // namespace views
