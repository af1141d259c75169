// Drives views in tests (and headless runs): moves the manual clock frame by frame so that animations
// advance, and sends touches to a window as a finger would.
//
//   views::TestDriver driver(window);
//   auto t = driver.touchDown({100, 100});
//   driver.touchMove(t, {100, 160});       // one frame later
//   driver.touchUp(t);
//   driver.stepFrames(30);
//
// The clock must be a base::ManualClock (installed by the test).
#pragma once

#include <memory>
#include <string>

#include "gfx/Geometry.h"
#include "views/Touch.h"

namespace views {

class Window;

class TestDriver {
public:
    static constexpr double frame = 1.0 / 60;

    explicit TestDriver(std::shared_ptr<Window> window = nullptr) : window_(std::move(window)) {}

    // Moves the manual clock, running what falls due (animation ends, completions, timers).
    static void advance(double seconds);
    static void stepFrames(int frames = 1);

    std::shared_ptr<Touch> touchDown(gfx::Point locationInWindow);
    // Advances the clock by `dt` first, then moves the finger.
    void touchMove(const std::shared_ptr<Touch>& touch, gfx::Point locationInWindow, double dt = frame);
    void touchUp(const std::shared_ptr<Touch>& touch, double dt = frame);
    void touchCancel(const std::shared_ptr<Touch>& touch, double dt = frame);
    // Two fingers at once (pinches).
    void touchesDown(const TouchSet& touches);
    void touchesMove(const TouchSet& touches, const std::vector<gfx::Point>& locations, double dt = frame);
    void touchesUp(const TouchSet& touches, double dt = frame);

    void tap(gfx::Point locationInWindow);
    // A tap on the status bar (see Window::statusBarTapped).
    bool tapStatusBar();

    // The keyboard: typing goes to the text field that is first responder (false when there is none or
    // it refused the change); dismissing it ends that field's editing, or just hides the keyboard.
    static bool typeText(const std::string& text);
    static bool typeBackspace();
    static void pressReturn();
    static void showKeyboard(double height = 336);
    static void dismissKeyboard();
    // A straight drag in `steps` moves spread over `duration`, lifted without pause.
    void drag(gfx::Point from, gfx::Point to, double duration, int steps = 10);

private:
    std::shared_ptr<Window> window_;
};

}  // namespace views
