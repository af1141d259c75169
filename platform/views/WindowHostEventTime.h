// What the window host needs of the X server behind SDL (see WindowHost): the desktop's own time of an input
// event, from SDL's window-system messages, which carry the X server's milliseconds of the event SDL
// translates next (nothing for other messages or drivers); and the connection that its events arrive on.
#pragma once

#include <cstdint>
#include <optional>

union SDL_Event;
struct SDL_Window;

namespace views {

std::optional<std::uint32_t> desktopEventTime(const SDL_Event& event);
// Whether Ctrl was held at the pointer button (or wheel) event SDL translates next, as the X server saw it:
// its keyboard state, which SDL's own follows only while the window has the keyboard's focus.
std::optional<bool> desktopControlHeld(const SDL_Event& event);
// The descriptor of the X connection that `window`'s events come in on; nothing on other drivers.
std::optional<int> desktopConnection(SDL_Window* window);

}  // namespace views
