// What the window host reads of the X server behind SDL (kept apart: the X headers define names such as None
// and Window that clash with the toolkit's).
#include "views/WindowHostEventTime.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace views {

// Reads the native X11 events and window data that SDL passes through and hands them on as plain
// optional values, so callers need no X types. The two event readers accept only an SDL_SYSWMEVENT
// that carries an X11 message; a build without SDL's X11 driver yields nullopt throughout. SDL
// leaves these events disabled by default, so SDL_EventState must enable them before a reader can
// see one.
std::optional<std::uint32_t> desktopEventTime(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        switch (x.type) {
            case ButtonPress:
            case ButtonRelease:
                return static_cast<std::uint32_t>(x.xbutton.time);
            case MotionNotify:
                return static_cast<std::uint32_t>(x.xmotion.time);
            case KeyPress:
            case KeyRelease:
                return static_cast<std::uint32_t>(x.xkey.time);
            default:
                break;
        }
    }
#endif
    return std::nullopt;
}

// Nullopt means the event is no button press or release, which is not the same as false, a button
// event without Control.
std::optional<bool> desktopControlHeld(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == ButtonPress || x.type == ButtonRelease) return (x.xbutton.state & ControlMask) != 0;
    }
#endif
    return std::nullopt;
}

std::optional<int> desktopConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version against the struct's layout and fails if it is not
    // filled in first.
    SDL_VERSION(&info.version);
    // The descriptor belongs to the display connection, so a caller may wait on it but must not
    // close it.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return std::nullopt;
}

}  // namespace views
