// The desktop's own time of an input event (see WindowHost): from SDL's window-system messages, which carry
// the X server's milliseconds of the event SDL translates next. Nothing for other messages or drivers.
#pragma once

#include <cstdint>
#include <optional>

union SDL_Event;

namespace views {

std::optional<std::uint32_t> desktopEventTime(const SDL_Event& event);

}  // namespace views
