// The desktop's clipboard for text. The window host connects it to the desktop's own clipboard while a
// window runs; without one (tests, headless) it keeps the text in the process.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace views {

class Pasteboard {
public:
    static std::string text();
    static void setText(const std::string& text);

    struct System {
        std::function<std::optional<std::string>()> read;
        std::function<void(const std::string&)> write;
    };
    // The desktop's clipboard (empty functions: back to the process's own).
    static void setSystem(System system);
};

}  // namespace views
