// The window host's input: the desktop's events, stamped with their own time, turned into what a phone gets
// (the mouse as one finger, the wheel as a dragging or pinching pair, a tap on the status bar, keys for the
// text field being edited or the front controller) and the window's focus into the application's life cycle.
#include "views/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "views/Animation.h"
#include "views/Application.h"
#include "views/Responder.h"
#include "views/TextField.h"
#include "views/ViewController.h"
#include "views/Window.h"
#include "views/WindowHostDesktop.h"
#include "views/WindowHostEventTime.h"

namespace views {

// The touches go out stamped with whatever eventTime holds, so it must be set first: stampEvent
// does it for the desktop's events, liftIdleWheelFingers for a lift that no event causes.
void WindowHost::Desktop::send(TouchPhase phase, const TouchSet& touches) {
    window().sendTouches(phase, touches, eventTime);
}

// Sets eventTime on the media clock. The X server's time, recorded by handle from the
// window-system message before this event, is preferred; without one, SDL's own timestamp is
// converted instead. serverTime is kept until the next such message or the next turn, so several
// SDL events made from one message share it.
void WindowHost::Desktop::stampEvent(const SDL_Event& e) {
    double now = currentMediaTime();
    eventTime =
        serverTime ? serverClock.mediaTime(*serverTime, now) : sdlClock.mediaTime(e.common.timestamp, now);
}

// A new finger starts with its previous place equal to its present one, so it has not moved yet.
// The tap count is at least 1: a click count of 0 gives 1.
std::shared_ptr<Touch> WindowHost::Desktop::makeTouch(gfx::Point p, int tapCount) {
    auto t = std::make_shared<Touch>();
    t->locationInWindow = p;
    t->previousLocationInWindow = p;
    t->tapCount = std::max(1, tapCount);
    return t;
}

// Mouse.

void WindowHost::Desktop::mouseDown(gfx::Point p, int clicks) {
    // The wheel's fingers end before the mouse's begins, and wheelMoved does nothing while the
    // mouse is down, so the window never has both at once.
    liftWheelFingers();
    if (mouseTouch) return;
    pointer = p;
    // A press on the status bar makes no touch: mouseTouch stays null, moves only update the
    // pointer, and mouseUp decides whether it was a tap.
    if (p.y < host.options_.statusBarHeight) {
        statusBarPress = true;
        return;
    }
    mouseTouch = makeTouch(p, clicks);
    // With no earlier move the first gap comes out infinite, so waitForMove, which takes the
    // shorter of the two gaps, holds no frame back until the finger has moved twice.
    lastMoveTime = -std::numeric_limits<double>::infinity();
    moveGaps[0] = moveGaps[1] = std::numeric_limits<double>::infinity();
    send(TouchPhase::Began, {mouseTouch});
}

void WindowHost::Desktop::mouseMove(gfx::Point p) {
    pointer = p;
    // A move to the same point is neither sent nor counted, so it does not pass for the move that
    // a frame is waiting for.
    if (!mouseTouch || mouseTouch->locationInWindow == p) return;
    moved = true;
    // Keeps the last two gaps, newest first. Moves at 0, 0.016 and 0.050 s leave 0.034 and 0.016;
    // the shorter is still below the limit of 0.025, so one late move does not stop the waiting. A
    // time that steps back counts as a gap of 0.
    moveGaps[1] = moveGaps[0];
    moveGaps[0] = std::max(0.0, eventTime - lastMoveTime);
    lastMoveTime = eventTime;
    ++account.moves;
    mouseTouch->locationInWindow = p;
    send(TouchPhase::Moved, {mouseTouch});
}

void WindowHost::Desktop::mouseUp(gfx::Point p) {
    pointer = p;
    // A tap on the status bar needs both press and release there; dragging off it before the
    // release does nothing.
    if (statusBarPress) {
        statusBarPress = false;
        if (p.y < host.options_.statusBarHeight) window().statusBarTapped();
        return;
    }
    if (!mouseTouch) return;
    // The finger is taken out of mouseTouch before anything is sent, so code that the touch sets
    // off finds no finger down and cannot end this one a second time.
    auto t = std::move(mouseTouch);
    mouseTouch.reset();
    // A release away from the last known place is sent as a move first, so the touch ends where
    // the button was let go.
    if (!(t->locationInWindow == p)) {
        t->locationInWindow = p;
        send(TouchPhase::Moved, {t});
    }
    send(TouchPhase::Ended, {t});
}

// Ends the finger as Cancelled rather than Ended, for a press that the desktop interrupts. A
// status bar press is forgotten too, and its later release does nothing.
void WindowHost::Desktop::cancelMouse() {
    statusBarPress = false;
    if (!mouseTouch) return;
    auto t = std::move(mouseTouch);
    mouseTouch.reset();
    send(TouchPhase::Cancelled, {t});
}

// Wheel: a pan, or a pinch with Ctrl held.

void WindowHost::Desktop::wheelMoved(gfx::Point at, double dx, double dy, bool pinch) {
    // An event without any turn must not start a gesture, nor put off the lift of an idle one.
    if (mouseTouch || statusBarPress || (dx == 0 && dy == 0)) return;
    WheelGesture kind = pinch ? WheelGesture::Pinch : WheelGesture::Pan;
    // Pressing or releasing Ctrl between two wheel events changes the kind: the old gesture ends
    // before the new one begins.
    if (wheel != kind) liftWheelFingers();
    // The host's own notice of the wheel, not the event's time: the fingers lift once it has seen none
    // for a while.
    lastWheelTime = currentMediaTime();
    if (kind == WheelGesture::Pan) {
        // Only the first event of a pan uses the pointer's place. The same event then goes on to
        // send its move, so the first notch scrolls as well.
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
        // Placed from the start and the summed translation, with no limit at the window's edge:
        // with a wheelStep of 40, three notches down put the finger 120 points above its start.
        wheelTouches[0]->locationInWindow = wheelCenter + wheelTranslation;
        send(TouchPhase::Moved, wheelTouches);
        return;
    }
    // A sideways turn with Ctrl cannot change the spread, but lastWheelTime is already renewed, so
    // it keeps a running pinch alive.
    if (dy == 0) return;
    if (wheel == WheelGesture::None) {
        wheel = kind;
        pinchSpread = host.options_.pinchSpread;
        // Both fingers inside the window.
        gfx::Size size = window().bounds().size;
        // In a window 400 wide, a spread of 100 gives half = 50, and a pointer at x = 10 moves the
        // centre to 50, with fingers at 0 and 100. The std::max keeps the upper bound from falling
        // below the lower one, which std::clamp requires.
        double half = std::min(pinchSpread / 2, size.width / 2);
        wheelCenter = {std::clamp(at.x, half, std::max(half, size.width - half)), at.y};
        wheelTouches = {makeTouch(wheelCenter - gfx::Point{half, 0}),
                        makeTouch(wheelCenter + gfx::Point{half, 0})};
        send(TouchPhase::Began, wheelTouches);
    }
    // The spread grows by a factor for each notch, so equal turns up and down cancel out: with a
    // pinchStep of 1.1, 100 becomes 121 after two notches up and 100 again after two down. The
    // lower limit keeps the fingers from meeting.
    pinchSpread = std::clamp(pinchSpread * std::pow(host.options_.pinchStep, dy), 2.0, 4000.0);
    wheelTouches[0]->locationInWindow = wheelCenter - gfx::Point{pinchSpread / 2, 0};
    wheelTouches[1]->locationInWindow = wheelCenter + gfx::Point{pinchSpread / 2, 0};
    send(TouchPhase::Moved, wheelTouches);
}

// The state is cleared before the send, so a call that comes back here meanwhile finds no gesture
// to end.
void WindowHost::Desktop::liftWheelFingers() {
    if (wheel == WheelGesture::None) return;
    auto touches = std::move(wheelTouches);
    wheelTouches.clear();
    wheel = WheelGesture::None;
    send(TouchPhase::Ended, touches);
}

// Called in each turn after the events are handled. atRest is false while a wheel gesture lasts,
// so the ticks go on until this has lifted the fingers. The 1e-9 lets a turn exactly at the limit
// count despite rounding.
void WindowHost::Desktop::liftIdleWheelFingers() {
    double now = currentMediaTime();
    if (wheel != WheelGesture::None && now - lastWheelTime >= host.options_.wheelIdle - 1e-9) {
        // No event causes this lift, and eventTime still holds that of the last one handled.
        eventTime = sdlClock.mediaTime(now);
        liftWheelFingers();
    }
}

void WindowHost::Desktop::lifeCycle(Uint8 windowEvent) {
    auto& app = Application::shared();
    switch (windowEvent) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            app.setApplicationState(ApplicationState::Active);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The touches end before the state changes, so their handlers still run in the old
            // state.
            cancelMouse();
            liftWheelFingers();
            // Only an active application becomes inactive: a focus loss after minimizing must not
            // bring it out of Background.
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
            // SDL also reports RESTORED when a maximized window returns to its size; outside
            // Background that changes nothing.
            if (app.applicationState() == ApplicationState::Background) {
                bool focused = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
                app.setApplicationState(focused ? ApplicationState::Active : ApplicationState::Inactive);
            }
            break;
        default:
            break;
    }
}

// Keyboard.

TextField* WindowHost::Desktop::editingField() {
    // Null when nothing is the first responder, or when it is not a text field.
    return dynamic_cast<TextField*>(Responder::currentFirstResponder());
}

// Keys not listed here leave press.key as it starts. Typed text does not come this way but through
// SDL_TEXTINPUT.
KeyPress WindowHost::Desktop::keyPress(const SDL_Keysym& keysym) {
    KeyPress press;
    press.control = (keysym.mod & KMOD_CTRL) != 0;
    press.shift = (keysym.mod & KMOD_SHIFT) != 0;
    const SDL_Keycode code = keysym.sym;
    if (code >= SDLK_0 && code <= SDLK_9) {
        press.key = Key::Digit;
        press.digit = static_cast<int>(code - SDLK_0);
    } else if (code >= SDLK_KP_1 && code <= SDLK_KP_9) {
        press.key = Key::Digit;
        // SDL numbers the keypad from 1 to 9 with 0 after them, so 3 comes out as 2 + 1 and 0
        // needs its own branch.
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

// Searches depth first, the controller itself before its children, for the first one that presents
// another.
ViewController* WindowHost::Desktop::presentingDescendant(ViewController& controller) {
    if (controller.presentedViewController()) return &controller;
    for (const auto& child : controller.children())
        if (auto* found = presentingDescendant(*child)) return found;
    return nullptr;
}

// Follows presentations until a tree has none: if a child of the root presents A and something in
// A presents B, the result is B.
ViewController* WindowHost::Desktop::frontController(ViewController* controller) {
    if (!controller) return nullptr;
    auto* presenting = presentingDescendant(*controller);
    return presenting ? frontController(presenting->presentedViewController().get()) : controller;
}

void WindowHost::Desktop::key(const SDL_Keysym& keysym) {
    const KeyPress press = keyPress(keysym);
    // A field being edited takes every key, and the controller gets none, not even those the field
    // has no use for.
    if (auto* field = editingField()) {
        field->keyPressed(press);
        return;
    }
    if (auto* handler = dynamic_cast<KeyInputHandler*>(frontController(window().rootViewController().get())))
        handler->keyPressed(press);
}

void WindowHost::Desktop::handle(const SDL_Event& e) {
    // Only noted for the events that follow. Returning before handledInput is set keeps a bare
    // window-system message from counting as input.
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
            // Touches that lifeCycle cancels or lifts carry the time of handling.
            eventTime = sdlClock.mediaTime(currentMediaTime());
            lifeCycle(e.window.event);
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // A value the redraw counter does not reach makes processEvents present a frame
                // though no layer changed, and exposed makes that frame copy the whole window.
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
            // Turned back to the usual direction, so a positive dy means wheel up for the pan and
            // the pinch alike.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
#if SDL_VERSION_ATLEAST(2, 26, 0)
            gfx::Point at = toPoints(e.wheel.mouseX, e.wheel.mouseY);
#else
            // Before 2.26 SDL's wheel event has no position; the last one from a mouse event
            // stands in.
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

}  // namespace views
