// One finger on the screen: where (in window coordinates), when (media time), in which phase, and the view
// it began on. The window keeps one Touch object per finger from its start to its end.
#pragma once

#include <memory>
#include <vector>

#include "gfx/Geometry.h"

namespace views {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    TouchPhase phase = TouchPhase::Began;
    gfx::Point locationInWindow;
    gfx::Point previousLocationInWindow;
    double timestamp = 0;
    int tapCount = 1;
    std::weak_ptr<View> view;
    std::weak_ptr<Window> window;
    std::vector<std::weak_ptr<GestureRecognizer>> gestureRecognizers;

    // The location in `view`'s bounds (the window's coordinates for null).
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Event {
public:
    double timestamp = 0;
    TouchSet allTouches;
    TouchSet touchesForView(const View* view) const;
};

}  // namespace views
