/*
 * Converts touch positions from window to view coordinates and picks out an event's touches by
 * view.
 */
#include "views/Touch.h"

#include "views/View.h"

namespace views {

gfx::Point Touch::locationInView(const View* v) const {
    return v ? v->convertPointFrom(locationInWindow, nullptr) : locationInWindow;
}

gfx::Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFrom(previousLocationInWindow, nullptr) : previousLocationInWindow;
}

TouchSet Event::touchesForView(const View* v) const {
    TouchSet result;
    for (auto& t : allTouches) {
        // A null v matches touches whose view is unset or already destroyed.
        if (t->view.lock().get() == v) result.push_back(t);
    }
    return result;
}

}  // namespace views
