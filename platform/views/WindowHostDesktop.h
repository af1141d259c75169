// The window host's own state (WindowHost::Desktop), shared by the files that make up the host:
//   WindowHost.cpp           SDL's video, the desktop window opened and closed, the clipboard;
//   WindowHostInput.cpp      the desktop's events turned into touches, keys and the application's life cycle;
//   WindowHostPacing.cpp     the display's ticks, sleeping and waking, signals, a frame waiting for a move;
//   WindowHostPresenting.cpp frames rendered and copied to the desktop window, and read back from it;
//   WindowHostFrameLog.cpp   the frame log and the account of where a frame's time went.
// Private to the window host: nothing outside those files includes it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/Context.h"
#include "net/SocketWatcher.h"
#include "views/Compositor.h"
#include "views/EventClock.h"
#include "views/KeyInput.h"
#include "views/Touch.h"
#include "views/WindowHost.h"

namespace base {
class Timer;
}

namespace views {

class TextField;
class ViewController;

namespace windowhost {

enum class WheelGesture { None, Pan, Pinch };

// The calling thread's processor time, in seconds.
double threadSeconds();

}  // namespace windowhost

struct WindowHost::Desktop {
    using WheelGesture = windowhost::WheelGesture;

    WindowHost& host;
    SDL_Window* sdlWindow = nullptr;
    std::unique_ptr<gfx::BitmapContext> bitmap;
    Compositor compositor;
    // The desktop asked for the whole window again.
    bool exposed = false;
    // The display's ticks, while the host runs and is awake.
    std::shared_ptr<base::Timer> timer;
    bool running = false;
    // At rest the host sleeps: no tick comes until the desktop sends an event (on the X connection, or pushed
    // into SDL's queue where the driver has no connection), something changes what the window may show, the
    // next animation event comes near or a signal asks it to close.
    std::atomic<bool> asleep{false};
    std::optional<int> connection;
    bool eventsArePushed = false;  // SDL's dummy and offscreen drivers
    net::SocketWatcher::WatchId connectionWatch = 0;
    net::SocketWatcher::WatchId signalWatch = 0;
    std::shared_ptr<base::Timer> alarm;
    // What was there before the host's signal handlers.
    struct sigaction previousInterrupt {
    }, previousTerminate{};
    // Wake-ups posted from other threads find the host gone once this is.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Looks again for the move a frame waits for (see moveRetry).
    std::shared_ptr<base::Timer> moveTimer;
    double moveDeadline = 0;
    bool moved = false;         // the mouse finger moved since the last frame
    bool fingerMoving = false;  // it moved in the last frame
    // The event time of its last move (none yet: minus infinity), and the times between its last moves.
    double lastMoveTime = -std::numeric_limits<double>::infinity();
    double moveGaps[2] = {0, 0};

    // Where the time of the turns since the last frame went (media seconds), for the frame log.
    struct Account {
        double lastFrame = -1;
        double lastTurnEnd = 0;
        double turnStart = 0;
        double cpuStart = 0;
        double waited =
            0;  // from the end of one turn to the start of the next: asleep, or the loop's other work
        double input = 0, layout = 0, render = 0, present = 0;
        double cpu = 0;          // the main thread's processor time in those turns
        double elsewhere = 0;    // and between them (the main loop's other work)
        size_t storesDrawn = 0;  // backing stores the frame made (again)
        int turns = 0;           // turns since the last frame
        int moves = 0;
    } account;

    // The mouse finger, and the pointer in window points.
    std::shared_ptr<Touch> mouseTouch;
    bool statusBarPress = false;
    gfx::Point pointer;

    // Fingers put down by the wheel.
    WheelGesture wheel = WheelGesture::None;
    TouchSet wheelTouches;
    gfx::Point wheelCenter;
    gfx::Point wheelTranslation;
    double pinchSpread = 0;
    double lastWheelTime = 0;

    // The time of the event being handled: the X server's time of the desktop event behind it when SDL says
    // (a window-system message comes before the events it is translated into), else SDL's own.
    EventClock serverClock;
    EventClock sdlClock;
    std::optional<std::uint32_t> serverTime;
    std::optional<bool> serverControl;  // Ctrl at the X server's last button event
    double eventTime = 0;

    // Whether the events of this turn asked for anything.
    bool handledInput = false;

    explicit Desktop(WindowHost& h) : host(h) {}
    ~Desktop();

    Window& window() { return *host.window_; }
    double scale() const { return host.options_.scale; }
    gfx::Point toPoints(double x, double y) const { return {x / scale(), y / scale()}; }

    // ---- input (WindowHostInput.cpp) ----
    void send(TouchPhase phase, const TouchSet& touches);
    void stampEvent(const SDL_Event& e);
    static std::shared_ptr<Touch> makeTouch(gfx::Point p, int tapCount = 1);
    void mouseDown(gfx::Point p, int clicks);
    void mouseMove(gfx::Point p);
    void mouseUp(gfx::Point p);
    void cancelMouse();
    // Wheel: a pan, or a pinch with Ctrl held.
    void wheelMoved(gfx::Point at, double dx, double dy, bool pinch);
    void liftWheelFingers();
    void liftIdleWheelFingers();
    // Focus and minimising are the application's life cycle: a window in front with the keyboard's focus is
    // active, one behind another is inactive, a minimised one is in the background.
    void lifeCycle(Uint8 windowEvent);
    static TextField* editingField();
    static KeyPress keyPress(const SDL_Keysym& keysym);
    // The front-most presented controller: the end of the chain of presentations from the root (or from a
    // child that presents in its own context).
    static ViewController* presentingDescendant(ViewController& controller);
    static ViewController* frontController(ViewController* controller);
    void key(const SDL_Keysym& keysym);
    void handle(const SDL_Event& e);

    // ---- pacing (WindowHostPacing.cpp) ----
    // The display's tick: a frame is due.
    void frameDue();
    void startTicks();
    void startRunning();
    void stopRunning();
    // Runs `task` on the main queue, from any thread, if the host is still there by then.
    using Task = void (*)(Desktop&);
    std::function<void(short)> poster(Task task);
    void watchSignals();
    // SDL's watch of the events pushed into its queue, on the thread that pushes them.
    static int SDLCALL eventPushed(void* self, SDL_Event*);
    // Stops the ticks until something can change what the window shows (see `asleep`). A driver with neither
    // a connection to wait on nor pushed events keeps ticking.
    void sleep();
    // Takes a turn at once and ticks again.
    void wake();
    // Whether this turn's frame waits for the moving finger's next move (a later turn shows it).
    bool waitForMove();
    void moveDue();

    // ---- the frame log (WindowHostFrameLog.cpp) ----
    void endTurn();
    void logInput(const char* kind);
};

}  // namespace views
