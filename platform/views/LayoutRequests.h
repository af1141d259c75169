// Counts the layouts asked for (`View::setNeedsLayout`) in any view: what draws a window can tell that none
// was asked for since it last looked. And lets what draws a window sleep while nothing changes: once armed,
// the next change to what a window may show (a layer changed or given an animation, a layout asked for), on
// any thread, posts the wake-up to the main queue, once.
#pragma once

#include <cstdint>
#include <functional>

namespace views {

uint64_t layoutRequestCounter();

// Arms the wake-up (replacing one armed before); `wake` runs on the main queue after the next change.
void wakeOnNextChange(std::function<void()> wake);
// Disarms it; a wake-up posted already still runs.
void cancelWakeOnChange();
// Called by layers and views when they change.
void changeHappened();

}  // namespace views
