// A private X server (Xvfb) for the end-to-end tests of the desktop window, driven as a person would: real
// pointer, wheel and key events through the XTEST extension, and the window's pixels read back from the
// server. Nothing here includes the X headers, so that their macros stay out of the tests.
//
// Input is queued on the server with its own delays (XTEST's): a drag of 300 ms has its events 300 ms apart
// in the server's time, whatever the load, and nothing here waits for them. Every request that follows (a
// capture included) is answered once the server has handled the input before it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

// The pixels of a window, 0xRRGGBB each, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool empty() const { return pixels.empty(); }
};

class XDisplay {
public:
    // Starts Xvfb with one screen of `width` x `height`; nothing (and the reason in `problem`) when no X
    // server can be started here (Xvfb missing, or it does not come up in time).
    static std::unique_ptr<XDisplay> start(int width, int height, std::string& problem);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // Finds the shown window whose title is `title`; false when there is none (yet).
    bool findWindow(const std::string& title);
    // The found window's size in pixels.
    int windowWidth() const;
    int windowHeight() const;

    // Input, at window pixels; each is flushed to the server at once.
    void moveTo(int x, int y, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // `after`: how long the server waits before it handles the event.
    void press(int button = 1, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    void release(int button = 1, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // One wheel notch: up (towards what lies above) or down.
    void wheel(bool up);
    void key(const std::string& keysymName, bool down);

    // A straight drag with the left button from `from` to `to`, in `steps` moves spread over `duration`,
    // released at once (or after `hold` still at the end).
    void drag(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration, int steps = 20,
              std::chrono::milliseconds hold = std::chrono::milliseconds(0));
    void click(int x, int y);

    // The window's pixels now.
    Picture capture() const;

private:
    XDisplay() = default;
    struct Connection;
    std::unique_ptr<Connection> connection_;
    pid_t server_ = -1;
    std::string name_;
};

// Whether the two pictures differ anywhere in the rectangle.
bool differs(const Picture& a, const Picture& b, int left, int top, int right, int bottom);

// How far up what the rows `top` to `bottom` of `before` show has moved in `after` (0 to `most` pixels):
// the shift at which nearly all of the band matches; nothing when none does.
std::optional<int> verticalShift(const Picture& before, const Picture& after, int top, int bottom, int most);

}  // namespace xtest
