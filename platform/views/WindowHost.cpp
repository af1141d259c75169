#include "views/WindowHost.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/RunLoop.h"
#include "base/Timer.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "gfx/ImageEffects.h"
#include "net/SocketWatcher.h"
#include "views/Animation.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Compositor.h"
#include "views/EventClock.h"
#include "views/KeyInput.h"
#include "views/Layer.h"
#include "views/LayoutRequests.h"
#include "views/Pasteboard.h"
#include "views/Renderer.h"
#include "views/TextField.h"
#include "views/Touch.h"
#include "views/ViewController.h"
#include "views/Window.h"
#include "views/WindowHostEventTime.h"

namespace views {

namespace {

constexpr double frameInterval = 1.0 / 60;
// A finger that moved in the last frame is expected to move again in this one. A 60 Hz device's events arrive
// about when the frame is due, now a little before it, now a little after: a frame shown on the tick would
// show nothing new now and two moves in the next (a stall of two frames). A frame whose move has not come yet
// waits for it instead, looking again every `moveRetry`, until the next tick: it is shown as the move
// arrives, and the ticks start again from there, so that the next moves come a little before theirs.
// A finger whose moves come further apart than `moveGapToWait` (a slower device; the shorter of its last two
// gaps, as one late move leaves a long gap) leaves frames without a move anyway: its frames wait for nothing.
constexpr double moveRetry = 0.001;
constexpr double moveGapToWait = 1.5 * frameInterval;
// A frame shown this long after the one before is accounted for in the frame log.
constexpr double slowFrame = 0.025;
// How far ahead an animation's next event keeps the window from counting as quiet.
constexpr double quietHorizon = 2;

enum class WheelGesture { None, Pan, Pinch };

// SIGINT and SIGTERM close the window. SDL's own handlers would turn them into a quit event at its next look
// at the desktop's events, which a sleeping host does not take: the host's handlers write to a descriptor
// that it watches instead.
int signalDescriptor() {
    static int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void signalled(int) {
    int saved = errno;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(signalDescriptor(), &one, sizeof one);
    errno = saved;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether one of the layer's animations may change its opacity (a group's, or one of the opacity itself).
bool fades(const Layer& layer) {
    for (const auto& key : layer.animationKeys()) {
        auto animation = layer.animationForKey(key);
        if (animation && (animation->keyPath.empty() || animation->keyPath == "opacity")) return true;
    }
    return false;
}

// True while an animation changes what the layer tree shows (or begins to by the next frame).
bool animating(const Layer& layer, double now) {
    // What is hidden shows nothing, however it moves.
    if (layer.isHidden()) return false;
    // Nor what is wholly transparent, unless an animation of its opacity shows it.
    if (layer.opacity() <= 0.001 && !fades(layer)) return false;
    if (layer.hasAnimationsInProgress(now, now + frameInterval)) return true;
    for (auto& sub : layer.sublayers()) {
        if (animating(*sub, now)) return true;
    }
    if (auto& mask = layer.mask()) return animating(*mask, now);
    return false;
}

}  // namespace

struct WindowHost::Desktop {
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

    explicit Desktop(WindowHost& h) : host(h) {}

    ~Desktop() {
        SDL_DelEventWatch(&Desktop::eventPushed, this);
        stopRunning();
        if (moveTimer) moveTimer->invalidate();
        if (sdlWindow) SDL_DestroyWindow(sdlWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Window& window() { return *host.window_; }
    double scale() const { return host.options_.scale; }
    gfx::Point toPoints(double x, double y) const { return {x / scale(), y / scale()}; }

    void send(TouchPhase phase, const TouchSet& touches) { window().sendTouches(phase, touches, eventTime); }

    void stampEvent(const SDL_Event& e) {
        double now = currentMediaTime();
        eventTime = serverTime ? serverClock.mediaTime(*serverTime, now)
                               : sdlClock.mediaTime(e.common.timestamp, now);
    }

    static std::shared_ptr<Touch> makeTouch(gfx::Point p, int tapCount = 1) {
        auto t = std::make_shared<Touch>();
        t->locationInWindow = p;
        t->previousLocationInWindow = p;
        t->tapCount = std::max(1, tapCount);
        return t;
    }

    // Mouse.

    void mouseDown(gfx::Point p, int clicks) {
        liftWheelFingers();
        if (mouseTouch) return;
        pointer = p;
        if (p.y < host.options_.statusBarHeight) {
            statusBarPress = true;
            return;
        }
        mouseTouch = makeTouch(p, clicks);
        lastMoveTime = -std::numeric_limits<double>::infinity();
        moveGaps[0] = moveGaps[1] = std::numeric_limits<double>::infinity();
        send(TouchPhase::Began, {mouseTouch});
    }

    void mouseMove(gfx::Point p) {
        pointer = p;
        if (!mouseTouch || mouseTouch->locationInWindow == p) return;
        moved = true;
        moveGaps[1] = moveGaps[0];
        moveGaps[0] = std::max(0.0, eventTime - lastMoveTime);
        lastMoveTime = eventTime;
        ++account.moves;
        mouseTouch->locationInWindow = p;
        send(TouchPhase::Moved, {mouseTouch});
    }

    void mouseUp(gfx::Point p) {
        pointer = p;
        if (statusBarPress) {
            statusBarPress = false;
            if (p.y < host.options_.statusBarHeight) window().statusBarTapped();
            return;
        }
        if (!mouseTouch) return;
        auto t = std::move(mouseTouch);
        mouseTouch.reset();
        if (!(t->locationInWindow == p)) {
            t->locationInWindow = p;
            send(TouchPhase::Moved, {t});
        }
        send(TouchPhase::Ended, {t});
    }

    void cancelMouse() {
        statusBarPress = false;
        if (!mouseTouch) return;
        auto t = std::move(mouseTouch);
        mouseTouch.reset();
        send(TouchPhase::Cancelled, {t});
    }

    // Wheel: a pan, or a pinch with Ctrl held.

    void wheelMoved(gfx::Point at, double dx, double dy, bool pinch) {
        if (mouseTouch || statusBarPress || (dx == 0 && dy == 0)) return;
        WheelGesture kind = pinch ? WheelGesture::Pinch : WheelGesture::Pan;
        if (wheel != kind) liftWheelFingers();
        // The host's own notice of the wheel, not the event's time: the fingers lift once it has seen none
        // for a while.
        lastWheelTime = currentMediaTime();
        if (kind == WheelGesture::Pan) {
            if (wheel == WheelGesture::None) {
                wheel = kind;
                wheelCenter = at;
                wheelTranslation = {};
                wheelTouches = {makeTouch(at)};
                send(TouchPhase::Began, wheelTouches);
            }
            // Wheel up shows what lies above: the finger moves down, as when dragging the content.
            wheelTranslation =
                wheelTranslation + gfx::Point{-dx * host.options_.wheelStep, dy * host.options_.wheelStep};
            wheelTouches[0]->locationInWindow = wheelCenter + wheelTranslation;
            send(TouchPhase::Moved, wheelTouches);
            return;
        }
        if (dy == 0) return;
        if (wheel == WheelGesture::None) {
            wheel = kind;
            pinchSpread = host.options_.pinchSpread;
            // Both fingers inside the window.
            gfx::Size size = window().bounds().size;
            double half = std::min(pinchSpread / 2, size.width / 2);
            wheelCenter = {std::clamp(at.x, half, std::max(half, size.width - half)), at.y};
            wheelTouches = {makeTouch(wheelCenter - gfx::Point{half, 0}),
                            makeTouch(wheelCenter + gfx::Point{half, 0})};
            send(TouchPhase::Began, wheelTouches);
        }
        pinchSpread = std::clamp(pinchSpread * std::pow(host.options_.pinchStep, dy), 2.0, 4000.0);
        wheelTouches[0]->locationInWindow = wheelCenter - gfx::Point{pinchSpread / 2, 0};
        wheelTouches[1]->locationInWindow = wheelCenter + gfx::Point{pinchSpread / 2, 0};
        send(TouchPhase::Moved, wheelTouches);
    }

    void liftWheelFingers() {
        if (wheel == WheelGesture::None) return;
        auto touches = std::move(wheelTouches);
        wheelTouches.clear();
        wheel = WheelGesture::None;
        send(TouchPhase::Ended, touches);
    }

    void liftIdleWheelFingers() {
        double now = currentMediaTime();
        if (wheel != WheelGesture::None && now - lastWheelTime >= host.options_.wheelIdle - 1e-9) {
            eventTime = sdlClock.mediaTime(now);
            liftWheelFingers();
        }
    }

    // Focus and minimising are the application's life cycle: a window in front with the keyboard's focus is
    // active, one behind another is inactive, a minimised one is in the background.
    void lifeCycle(Uint8 windowEvent) {
        auto& app = Application::shared();
        switch (windowEvent) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                app.setApplicationState(ApplicationState::Active);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                cancelMouse();
                liftWheelFingers();
                if (app.applicationState() == ApplicationState::Active)
                    app.setApplicationState(ApplicationState::Inactive);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                cancelMouse();
                liftWheelFingers();
                app.setApplicationState(ApplicationState::Background);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                if (app.applicationState() == ApplicationState::Background) {
                    bool focused = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
                    app.setApplicationState(focused ? ApplicationState::Active : ApplicationState::Inactive);
                }
                break;
            default:
                break;
        }
    }

    // The display's tick: a frame is due.
    void frameDue() {
        if (moveTimer) moveTimer->invalidate();
        moveTimer.reset();
        moveDeadline = currentMediaTime() + frameInterval - moveRetry;
        host.processEvents();
        if (host.atRest()) sleep();
    }

    void startTicks() {
        timer = base::Timer::scheduledTimer(frameInterval, true, [this] { frameDue(); });
    }

    void startRunning() {
        running = true;
        startTicks();
        // The descriptor exists before a handler can write to it.
        watchSignals();
        struct sigaction handler {};
        handler.sa_handler = &signalled;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        sigaction(SIGINT, &handler, &previousInterrupt);
        sigaction(SIGTERM, &handler, &previousTerminate);
    }

    void stopRunning() {
        if (!running) return;
        running = false;
        wake();
        if (timer) timer->invalidate();
        timer.reset();
        if (moveTimer) moveTimer->invalidate();
        moveTimer.reset();
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTERM, &previousTerminate, nullptr);
        if (signalWatch) net::SocketWatcher::shared().unwatch(std::exchange(signalWatch, 0));
    }

    // Runs `task` on the main queue, from any thread, if the host is still there by then.
    using Task = void (*)(Desktop&);
    std::function<void(short)> poster(Task task) {
        return [this, alive = std::weak_ptr<int>(alive), task](short) {
            base::DispatchQueue::main()->async([this, alive, task] {
                if (alive.lock()) task(*this);
            });
        };
    }

    void watchSignals() {
        signalWatch = net::SocketWatcher::shared().watch(signalDescriptor(), POLLIN, poster([](Desktop& d) {
                                                             d.signalWatch = 0;
                                                             std::uint64_t count = 0;
                                                             [[maybe_unused]] auto read = ::read(
                                                                 signalDescriptor(), &count, sizeof count);
                                                             if (!d.running) return;
                                                             d.watchSignals();
                                                             d.host.close();
                                                         }));
    }

    // SDL's watch of the events pushed into its queue, on the thread that pushes them.
    static int SDLCALL eventPushed(void* self, SDL_Event*) {
        auto& d = *static_cast<Desktop*>(self);
        if (d.asleep.load()) d.poster([](Desktop& desktop) { desktop.wake(); })(0);
        return 0;
    }

    // Stops the ticks until something can change what the window shows (see `asleep`). A driver with neither
    // a connection to wait on nor pushed events keeps ticking.
    void sleep() {
        if (!timer || asleep || (!connection && !eventsArePushed)) return;
        // Events SDL has read already would wait for the next wake-up.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
        timer->invalidate();
        timer.reset();
        asleep = true;
        wakeOnNextChange([this, alive = std::weak_ptr<int>(alive)] {
            if (alive.lock()) wake();
        });
        if (connection) {
            connectionWatch = net::SocketWatcher::shared().watch(*connection, POLLIN, poster([](Desktop& d) {
                d.connectionWatch = 0;
                d.wake();
            }));
        }
        // Quiet: a frame past the moment the next animation event stops counting as far ahead. Waiting on a
        // near one (nothing on screen moving meanwhile): that event itself.
        double next = AnimationEngine::shared().nextEventTime();
        if (std::isfinite(next)) {
            double at = host.quiet_ ? next - quietHorizon + frameInterval : next;
            alarm = base::Timer::scheduledTimer(std::max(frameInterval, at - currentMediaTime()), false,
                                                [this] { wake(); });
        }
    }

    // Takes a turn at once and ticks again.
    void wake() {
        if (!asleep) return;
        asleep = false;
        // The first turn after a sleep walks the window whatever woke it (an animation starting changes no
        // layer).
        host.waiting_ = false;
        cancelWakeOnChange();
        if (connectionWatch) net::SocketWatcher::shared().unwatch(std::exchange(connectionWatch, 0));
        if (alarm) alarm->invalidate();
        alarm.reset();
        if (!running || host.closed_) return;
        startTicks();
        frameDue();
    }

    // Whether this turn's frame waits for the moving finger's next move (a later turn shows it).
    bool waitForMove() {
        if (!mouseTouch || !fingerMoving || moved || handledInput) return false;
        if (!(std::min(moveGaps[0], moveGaps[1]) < moveGapToWait)) return false;
        double now = currentMediaTime();
        if (now + 1e-9 >= moveDeadline) return false;
        moveTimer = base::Timer::scheduledTimer(std::min(moveRetry, moveDeadline - now), false,
                                                [this] { moveDue(); });
        return true;
    }

    void moveDue() {
        auto shown = host.frames_;
        host.processEvents();
        if (host.frames_ == shown || !timer || host.closed_) return;
        timer->invalidate();
        startTicks();
    }

    void endTurn() {
        account.lastTurnEnd = currentMediaTime();
        double cpu = threadSeconds();
        account.cpu += cpu - account.cpuStart;
        account.cpuStart = cpu;
    }

    // Keyboard.

    static TextField* editingField() { return dynamic_cast<TextField*>(Responder::currentFirstResponder()); }

    static KeyPress keyPress(const SDL_Keysym& keysym) {
        KeyPress press;
        press.control = (keysym.mod & KMOD_CTRL) != 0;
        press.shift = (keysym.mod & KMOD_SHIFT) != 0;
        const SDL_Keycode code = keysym.sym;
        if (code >= SDLK_0 && code <= SDLK_9) {
            press.key = Key::Digit;
            press.digit = static_cast<int>(code - SDLK_0);
        } else if (code >= SDLK_KP_1 && code <= SDLK_KP_9) {
            press.key = Key::Digit;
            press.digit = static_cast<int>(code - SDLK_KP_1) + 1;
        } else if (code == SDLK_KP_0) {
            press.key = Key::Digit;
        } else {
            switch (code) {
                case SDLK_BACKSPACE:
                    press.key = Key::Backspace;
                    break;
                case SDLK_DELETE:
                    press.key = Key::Delete;
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    press.key = Key::Return;
                    break;
                case SDLK_ESCAPE:
                    press.key = Key::Escape;
                    break;
                case SDLK_LEFT:
                    press.key = Key::Left;
                    break;
                case SDLK_RIGHT:
                    press.key = Key::Right;
                    break;
                case SDLK_HOME:
                    press.key = Key::Home;
                    break;
                case SDLK_END:
                    press.key = Key::End;
                    break;
                case SDLK_a:
                    press.key = Key::A;
                    break;
                case SDLK_c:
                    press.key = Key::C;
                    break;
                case SDLK_x:
                    press.key = Key::X;
                    break;
                case SDLK_v:
                    press.key = Key::V;
                    break;
                default:
                    break;
            }
        }
        return press;
    }

    // The front-most presented controller: the end of the chain of presentations from the root (or from a
    // child that presents in its own context).
    static ViewController* presentingDescendant(ViewController& controller) {
        if (controller.presentedViewController()) return &controller;
        for (const auto& child : controller.children())
            if (auto* found = presentingDescendant(*child)) return found;
        return nullptr;
    }

    static ViewController* frontController(ViewController* controller) {
        if (!controller) return nullptr;
        auto* presenting = presentingDescendant(*controller);
        return presenting ? frontController(presenting->presentedViewController().get()) : controller;
    }

    void key(const SDL_Keysym& keysym) {
        const KeyPress press = keyPress(keysym);
        if (auto* field = editingField()) {
            field->keyPressed(press);
            return;
        }
        if (auto* handler =
                dynamic_cast<KeyInputHandler*>(frontController(window().rootViewController().get())))
            handler->keyPressed(press);
    }

    // Whether the events of this turn asked for anything.
    bool handledInput = false;

    void logInput(const char* kind) { host.logLine("input %s %.6f\n", kind, eventTime); }

    void handle(const SDL_Event& e) {
        if (e.type == SDL_SYSWMEVENT) {
            serverTime = desktopEventTime(e);
            serverControl = desktopControlHeld(e);
            return;
        }
        stampEvent(e);
        handledInput = true;
        switch (e.type) {
            case SDL_QUIT:
                host.close();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) host.close();
                eventTime = sdlClock.mediaTime(currentMediaTime());
                lifeCycle(e.window.event);
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    host.shownRedraws_ = ~uint64_t(0);
                    exposed = true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    logInput("down");
                    mouseDown(toPoints(e.button.x, e.button.y), e.button.clicks);
                }
                break;
            case SDL_MOUSEMOTION:
                mouseMove(toPoints(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    logInput("up");
                    mouseUp(toPoints(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEWHEEL: {
                double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                    dx = -dx;
                    dy = -dy;
                }
#if SDL_VERSION_ATLEAST(2, 26, 0)
                gfx::Point at = toPoints(e.wheel.mouseX, e.wheel.mouseY);
#else
                gfx::Point at = pointer;
#endif
                logInput("wheel");
                // Ctrl as the X server saw it at the wheel's event: SDL's key state misses a Ctrl pressed
                // while the window did not have the keyboard's focus.
                wheelMoved(at, dx, dy, (SDL_GetModState() & KMOD_CTRL) != 0 || serverControl.value_or(false));
                break;
            }
            case SDL_TEXTINPUT:
                if (auto* field = editingField()) field->insertText(e.text.text);
                break;
            case SDL_KEYDOWN:
                logInput("key");
                key(e.key.keysym);
                break;
            default:
                break;
        }
    }
};

WindowHost::WindowHost(std::shared_ptr<Window> window) : WindowHost(std::move(window), Options()) {}

namespace {

// Starts SDL's video with `videoDriver` (or SDL's choice); the reason when there is no real display.
std::optional<std::string> startVideo(const std::string& videoDriver) {
    if (!videoDriver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, videoDriver.c_str());
    // The window's own surface, not one kept in an OpenGL texture: through the texture every update uploads
    // and draws the whole window (in software GL, as under Xvfb, at a greater cost than the frame itself),
    // where the desktop's own surface copies only the rectangles that changed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The host handles SIGINT and SIGTERM itself while it runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("no desktop window: no display could be opened (") + SDL_GetError() + ")";
    }
    const char* chosen = SDL_GetCurrentVideoDriver();
    std::string driver = chosen ? chosen : "";
    bool asked = !videoDriver.empty() || SDL_getenv("SDL_VIDEODRIVER");
    if (!asked && (driver == "offscreen" || driver == "dummy" || driver.empty())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "no desktop window: no display could be opened (SDL fell back to its \"" + driver +
               "\" video driver; is DISPLAY or WAYLAND_DISPLAY set?)";
    }
    return std::nullopt;
}

// Copies `rects` of the frame to the same place on the desktop window's surface. The desktop's 32-bit
// surfaces lay out red, green and blue as the frame does: their rows are copied as they are (the window is
// opaque, and the byte above blue is padding on the desktop's side), where SDL's blit converts pixel by
// pixel.
void copyRects(SDL_Surface& frame, SDL_Surface& screen, const std::vector<SDL_Rect>& rects) {
    const SDL_PixelFormat& to = *screen.format;
    bool sameLayout = to.BytesPerPixel == 4 && to.Rmask == 0x00FF0000u && to.Gmask == 0x0000FF00u &&
                      to.Bmask == 0x000000FFu && frame.w <= screen.w && frame.h <= screen.h;
    if (!sameLayout || SDL_LockSurface(&screen) != 0) {
        for (auto r : rects) {
            SDL_Rect at = r;
            SDL_BlitSurface(&frame, &r, &screen, &at);
        }
        return;
    }
    for (const SDL_Rect& r : rects) {
        SDL_Rect clipped{};
        SDL_Rect whole{0, 0, frame.w, frame.h};
        if (!SDL_IntersectRect(&r, &whole, &clipped)) continue;
        auto rowBytes = static_cast<size_t>(clipped.w) * 4;
        for (int y = clipped.y; y < clipped.y + clipped.h; ++y) {
            auto offset = [&](const SDL_Surface& s) {
                return static_cast<size_t>(y) * static_cast<size_t>(s.pitch) +
                       static_cast<size_t>(clipped.x) * 4;
            };
            std::memcpy(static_cast<unsigned char*>(screen.pixels) + offset(screen),
                        static_cast<const unsigned char*>(frame.pixels) + offset(frame), rowBytes);
        }
    }
    SDL_UnlockSurface(&screen);
}

// Pixels per point from the display's density: 96 dots per inch is 1, in quarter steps.
double densityScale() {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0) || !std::isfinite(hdpi)) return 1;
    return std::clamp(std::round(hdpi / 96.0 * 4) / 4, 1.0, 4.0);
}

}  // namespace

std::optional<std::string> WindowHost::displayProblem(const std::string& videoDriver) {
    auto problem = startVideo(videoDriver);
    if (!problem) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return problem;
}

WindowHost::WindowHost(std::shared_ptr<Window> window, Options options)
    : window_(std::move(window)), options_(std::move(options)) {
    if (!window_) throw std::invalid_argument("a window host needs a window");
    if (auto problem = startVideo(options_.videoDriver)) throw std::runtime_error(*problem);
    if (!(options_.scale > 0) || !std::isfinite(options_.scale)) options_.scale = densityScale();
    desktop_ = std::make_unique<Desktop>(*this);
    const char* driver = SDL_GetCurrentVideoDriver();
    desktop_->eventsArePushed =
        driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    SDL_AddEventWatch(&Desktop::eventPushed, desktop_.get());
    gfx::Size size = window_->bounds().size;
    int width = std::max(1, static_cast<int>(std::lround(size.width * options_.scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * options_.scale)));
    desktop_->sdlWindow = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (!desktop_->sdlWindow) throw std::runtime_error(std::string("no desktop window: ") + SDL_GetError());
    desktop_->connection = desktopConnection(desktop_->sdlWindow);
    desktop_->bitmap = std::make_unique<gfx::BitmapContext>(size, options_.scale, true);
    // The frame buffer holds what the desktop window shows: a picture of part of the screen is read from it,
    // without drawing anything again.
    window_->setPresentedPictureSource(
        [this](const gfx::Rect& rect, double scale) { return presentedPicture(rect, scale); });
    SDL_StartTextInput();
    // The clipboard is the desktop's while the window is open (SDL's calls belong to the main thread).
    Pasteboard::setSystem({[]() -> std::optional<std::string> {
                               char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
                               if (!text) return std::nullopt;
                               std::string copy = text;
                               SDL_free(text);
                               return copy;
                           },
                           [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }});
    // The X server's time of each input event comes in the window-system messages.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    onClose = [] { base::RunLoop::main().stop(); };
    if (!options_.frameLog.empty()) {
        frameLog_ = std::fopen(options_.frameLog.c_str(), "a");
        if (!frameLog_)
            std::fprintf(stderr, "window: the frame log %s cannot be written\n", options_.frameLog.c_str());
    }
}

WindowHost::~WindowHost() {
    Pasteboard::setSystem({});
    window_->setPresentedPictureSource(nullptr);
    if (frameLog_) std::fclose(frameLog_);
}

void WindowHost::logLine(const char* format, ...) {
    if (!frameLog_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(frameLog_, format, args);
    va_end(args);
    // Whoever reads it waits on each line.
    std::fflush(frameLog_);
}

void WindowHost::start() {
    if (closed_ || isRunning()) return;
    desktop_->startRunning();
}

void WindowHost::stop() {
    desktop_->stopRunning();
}

bool WindowHost::isRunning() const {
    return desktop_->running;
}

bool WindowHost::isAsleep() const {
    return desktop_->asleep;
}

bool WindowHost::atRest() const {
    const Desktop& d = *desktop_;
    if (!(quiet_ || waiting_) || closed_ || d.handledInput || d.mouseTouch || d.wheel != WheelGesture::None ||
        d.exposed || Layer::redrawCounter() != shownRedraws_ || layoutRequestCounter() != seenLayoutRequests_)
        return false;
    double next = AnimationEngine::shared().nextEventTime();
    double now = currentMediaTime();
    return quiet_ ? next >= now + quietHorizon : next > now;
}

void WindowHost::close() {
    if (closed_) return;
    closed_ = true;
    stop();
    desktop_->eventTime = currentMediaTime();
    desktop_->cancelMouse();
    desktop_->liftWheelFingers();
    SDL_HideWindow(desktop_->sdlWindow);
    if (onClose) onClose();
}

bool WindowHost::processEvents() {
    if (closed_) return false;
    auto& account = desktop_->account;
    account.turnStart = currentMediaTime();
    double cpu = threadSeconds();
    account.elsewhere += cpu - account.cpuStart;
    account.cpuStart = cpu;
    account.waited += account.turnStart - account.lastTurnEnd;
    ++account.turns;
    SDL_Event event;
    desktop_->serverTime.reset();
    desktop_->serverControl.reset();
    desktop_->handledInput = false;
    while (!closed_ && SDL_PollEvent(&event)) desktop_->handle(event);
    if (closed_) return false;
    desktop_->liftIdleWheelFingers();
    account.input += currentMediaTime() - account.turnStart;
    if (desktop_->waitForMove()) {
        desktop_->endTurn();
        return true;
    }
    // A quiet window that nothing has touched since its last turn (no input, no layer changed, no layout
    // asked for, no animation due soon) has nothing to lay out or draw: the turn ends without walking its
    // view and layer trees (with every screen loaded, most of what the application at rest spent).
    if (atRest()) {
        desktop_->endTurn();
        return true;
    }
    double now = currentMediaTime();
    // Layouts asked for during this one get a turn of their own.
    seenLayoutRequests_ = layoutRequestCounter();
    window_->layoutIfNeeded();
    // Quiet: nothing handled, no finger down, nothing new shown, and no animation event due soon (an
    // animation that repeats for good, a spinner, keeps its end far ahead; it counts only while it draws).
    bool handled = desktop_->handledInput || desktop_->mouseTouch || desktop_->wheel != WheelGesture::None;
    bool due = AnimationEngine::shared().nextEventTime() < now + quietHorizon;
    bool moving = animating(*window_->layer(), now);
    auto shown = frames_;
    if (frames_ == 0 || Layer::redrawCounter() != shownRedraws_ || moving) presentFrame();
    bool busy = handled || due || frames_ != shown;
    // Nothing shown moves and only an animation event is near (an end or a start, of what is hidden or out of
    // the window maybe): the host sleeps until it rather than come round every frame for it.
    waiting_ = !handled && !moving && frames_ == shown && due;
    desktop_->fingerMoving = desktop_->moved && desktop_->mouseTouch;
    desktop_->moved = false;
    desktop_->endTurn();
    if (busy) {
        quiet_ = false;
    } else if (!quiet_) {
        quiet_ = true;
        // Bitmap memory kept for the next frames to reuse has none to serve while nothing draws: let go of
        // now, not by the first frame after the rest (unmapping it there made that frame late).
        gfx::BitmapMemory::releaseKept();
        logLine("idle %llu\n", static_cast<unsigned long long>(frames_));
    }
    return true;
}

void WindowHost::presentFrame() {
    if (closed_) return;
    auto& account = desktop_->account;
    double start = currentMediaTime();
    window_->layoutIfNeeded();
    double laidOut = currentMediaTime();
    account.layout += laidOut - start;
    // Only what changed since the last frame is drawn again and copied to the desktop window.
    auto damage = desktop_->compositor.renderFrame(*window_->layer(), *desktop_->bitmap, gfx::Color::black());
    shownRedraws_ = Layer::redrawCounter();
    double rendered = currentMediaTime();
    account.render += rendered - laidOut;
    account.storesDrawn += desktop_->compositor.lastStats().storesDrawn;
    if (damage.empty() && frames_ > 0 && !desktop_->exposed) return;

    cairo_surface_t* target = cairo_get_target(desktop_->bitmap->cairo());
    cairo_surface_flush(target);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(target), cairo_image_surface_get_width(target),
        cairo_image_surface_get_height(target), 32, cairo_image_surface_get_stride(target),
        SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* screen = SDL_GetWindowSurface(desktop_->sdlWindow);
    if (frame && screen) {
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        std::vector<SDL_Rect> rects;
        if (desktop_->exposed || frames_ == 0) {
            rects.push_back({0, 0, frame->w, frame->h});
        } else {
            for (auto& r : damage) rects.push_back({r.x, r.y, r.width, r.height});
        }
        copyRects(*frame, *screen, rects);
        SDL_UpdateWindowSurfaceRects(desktop_->sdlWindow, rects.data(), static_cast<int>(rects.size()));
        desktop_->exposed = false;
        ++frames_;
        long long area = 0;
        for (auto& r : rects) area += static_cast<long long>(r.w) * r.h;
        double shown = currentMediaTime();
        account.present += shown - rendered;
        logLine("frame %llu %.6f %lld\n", static_cast<unsigned long long>(frames_), shown, area);
        logSlowFrame(shown);
    }
    if (frame) SDL_FreeSurface(frame);
}

void WindowHost::logSlowFrame(double shown) {
    auto& a = desktop_->account;
    double interval = shown - a.lastFrame;
    if (a.lastFrame >= 0 && interval > slowFrame) {
        logLine(
            "slow %llu %.1f waited %.1f input %.1f layout %.1f render %.1f present %.1f cpu %.1f elsewhere "
            "%.1f turns %d "
            "moves %d stores %zu\n",
            static_cast<unsigned long long>(frames_), interval * 1e3, a.waited * 1e3, a.input * 1e3,
            a.layout * 1e3, a.render * 1e3, a.present * 1e3, (a.cpu + threadSeconds() - a.cpuStart) * 1e3,
            a.elsewhere * 1e3, a.turns, a.moves, a.storesDrawn);
    }
    // The rest of this turn counts towards the next frame.
    a = Desktop::Account{
        .lastFrame = shown, .lastTurnEnd = a.lastTurnEnd, .turnStart = shown, .cpuStart = threadSeconds()};
}

std::shared_ptr<gfx::Image> WindowHost::presentedPicture(const gfx::Rect& rect, double scale) const {
    if (frames_ == 0 || !(scale > 0)) return nullptr;
    double factor = options_.scale / scale;
    auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
    double x = rect.minX() * options_.scale, y = rect.minY() * options_.scale;
    double width = rect.width() * options_.scale, height = rect.height() * options_.scale;
    if (!whole(factor) || factor < 1 || !whole(x) || !whole(y) || !whole(width) || !whole(height))
        return nullptr;
    gfx::Image frame(cairo_get_target(desktop_->bitmap->cairo()), options_.scale);
    return gfx::ImageEffects::averagedDown(frame, static_cast<int>(std::lround(factor)),
                                           static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                           static_cast<int>(std::lround(width)),
                                           static_cast<int>(std::lround(height)));
}

void WindowHost::bringToFront() {
    if (closed_) return;
    SDL_RestoreWindow(desktop_->sdlWindow);
    SDL_RaiseWindow(desktop_->sdlWindow);
}

std::shared_ptr<gfx::Image> WindowHost::screenshot() const {
    if (frames_ == 0) return nullptr;
    SDL_Surface* screen = SDL_GetWindowSurface(desktop_->sdlWindow);
    if (!screen) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return nullptr;
    auto image = gfx::Image::create(argb->w, argb->h, options_.scale);
    if (image) {
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
            auto* to =
                reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
            auto* from = reinterpret_cast<const std::uint32_t*>(
                static_cast<const unsigned char*>(argb->pixels) +
                static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
            // The window is opaque.
            for (int x = 0; x < argb->w; ++x) to[x] = from[x] | 0xFF000000u;
        }
        SDL_UnlockSurface(argb);
        cairo_surface_mark_dirty(surface);
    }
    SDL_FreeSurface(argb);
    return image;
}

}  // namespace views
