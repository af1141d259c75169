// Shows a window's rendered frames in a phone-sized desktop window (SDL) and turns the desktop's input into
// what a phone would get:
//   - the left mouse button is one finger: press, drag and release are touches began, moved and ended;
//   - the wheel (or a touchpad's two-finger scroll) drags a finger from the pointer, so that scroll views
//     and pans follow it; the finger lifts once the wheel has been still for `wheelIdle` seconds;
//   - the wheel with Ctrl held pinches: two fingers either side of the pointer spread (wheel up) or close;
//   - a click in the top `statusBarHeight` points taps the status bar (Window::statusBarTapped);
//   - typed text, Backspace and Return go to the text field that is first responder;
//   - touches carry the time of the desktop event (the X server's, when SDL's video runs on X), not the time
//     they are handled, so that a drag handled late still has its own speed;
//   - the window's focus and minimising are the application's life cycle: focus gained makes it active, focus
//     lost inactive, minimised (or hidden) puts it in the background, restored brings it back.
// It runs on the application's run loop and clock: start() schedules a timer at the display rate on the main
// queue that handles the waiting desktop events and shows a new frame when anything on screen changed. At
// rest (nothing to draw, no finger down, no animation event within 2 s) it sleeps: the ticks stop until the
// desktop sends an event, a layer or layout changes (views::wakeOnNextChange), the next animation event comes
// near, or SIGINT or SIGTERM asks it to close; then it takes a turn at once and ticks again. With an
// animation event near but nothing on screen moving (a hidden view's movement ending, an animation yet to
// start), it sleeps the same way until that event. While the mouse finger moves, a frame whose move has not
// come by its tick waits for it (looking again every millisecond, until the next tick) and is shown as it
// arrives; the ticks then start again from that frame. A 60 Hz device's moves, arriving now just before a
// tick and now just after, would otherwise leave one frame with nothing new and put two moves in the next. A
// finger whose moves come further apart leaves frames without a move anyway, and holds none back. Closing the
// desktop window runs `onClose` (by default it stops the main run loop).
//
// Built only where SDL2 is available (MURVEL_WINDOW_HOST is then defined). Headless tests use SDL's
// "dummy" or "offscreen" video driver (Options::videoDriver).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gfx/Image.h"

namespace views {

class Window;

class WindowHost {
public:
    struct Options {
        std::string title = "Murvel";
        // Desktop pixels per point; 0: from the display's pixel density (96 dots per inch is 1, in quarter
        // steps, 1 when the display does not say).
        double scale = 0;
        // The SDL video driver to use ("dummy", "offscreen"...); empty: SDL's own choice, which must then be
        // a real display (SDL falling back to its offscreen or dummy driver counts as no display).
        std::string videoDriver;
        double statusBarHeight = 20;
        // Points a finger moves per wheel notch, and the pinch factor per notch.
        double wheelStep = 40;
        double pinchStep = 1.1;
        // Distance between the two fingers when a pinch starts.
        double pinchSpread = 60;
        double wheelIdle = 0.15;
        // A file the host appends its frame log to (empty: none): one line per presented frame
        // ("frame N TIME DAMAGE": its number, the media time it was shown at and the pixels drawn again), per
        // button and wheel event handled ("input down|up|wheel|key TIME", the event's own time) and whenever
        // it falls quiet ("idle N": nothing left to draw, animate or lift after frame N). A frame shown over
        // 25 ms after the one before adds where the time went since that one, in milliseconds ("slow N
        // INTERVAL waited W input I layout L render R present P cpu C elsewhere E turns T moves M stores S":
        // between the host's turns, in its steps, the main thread's processor time in them and between them,
        // the turns taken, the finger's moves and the layers' bitmaps drawn anew).
        // Tools that drive the window from outside wait on it, and the frame-pacing benchmark reads it.
        std::string frameLog;
    };

    // Opens the desktop window for `window` (sized to its bounds). Throws std::runtime_error, with a message
    // that says so plainly, when the desktop cannot show one (no display, no video driver).
    explicit WindowHost(std::shared_ptr<Window> window);
    WindowHost(std::shared_ptr<Window> window, Options options);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Why no desktop window can be opened with `videoDriver` (see Options), or nothing when one can.
    static std::optional<std::string> displayProblem(const std::string& videoDriver = {});

    const std::shared_ptr<Window>& window() const { return window_; }
    const Options& options() const { return options_; }

    // Serves the window from the main run loop at 60 frames per second, asleep at rest, until stop() or the
    // window closes. While it runs, SIGINT and SIGTERM close the window.
    void start();
    void stop();
    bool isRunning() const;
    bool isAsleep() const;

    // One turn by hand: handles the desktop events waiting, lifts wheel fingers that have been still long
    // enough, lays the window out and presents a frame when something changed. False once it was closed.
    bool processEvents();
    // Renders the window now and shows it.
    void presentFrame();
    uint64_t framesPresented() const { return frames_; }
    bool isClosed() const { return closed_; }

    // Restores the desktop window when it is minimised and raises it above the others.
    void bringToFront();

    // What the desktop window shows now, read back from it (null before the first frame).
    std::shared_ptr<gfx::Image> screenshot() const;
    // The last frame presented of `rect` (window points) at `scale` pixels per point, from the frame buffer
    // (see Window::presentedPicture).
    std::shared_ptr<gfx::Image> presentedPicture(const gfx::Rect& rect, double scale) const;

    std::function<void()> onClose;

private:
    struct Desktop;
    void close();
    // Nothing handled, changed, asked for or due soon since the window fell quiet (or, waiting on a near
    // animation event, nothing handled, changed or asked for and the event still ahead).
    bool atRest() const;

    std::shared_ptr<Window> window_;
    Options options_;
    std::unique_ptr<Desktop> desktop_;
    [[gnu::format(printf, 2, 3)]] void logLine(const char* format, ...);
    void logSlowFrame(double shown);

    uint64_t frames_ = 0;
    uint64_t shownRedraws_ = 0;
    uint64_t seenLayoutRequests_ = 0;
    bool closed_ = false;
    std::FILE* frameLog_ = nullptr;
    bool quiet_ = false;
    // Not quiet only for an animation event due soon, with nothing on screen moving: the host sleeps until
    // it.
    bool waiting_ = false;
};

}  // namespace views
