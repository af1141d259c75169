// A step of a multi-step message box inside a PopupNavigationController. Steps replace each other with the
// message-box push animator; each step chooses the kind of move. A step can also show a success or error
// message over itself: a hint box with one "OK" button.
#pragma once

#include <functional>
#include <string>

#include "ui/MessageBoxViewController.h"

namespace murvel {

class PushMessageBoxViewController : public MessageBoxViewController {
public:
    // The push animator's transition type: `action` is true when this step is being pushed, false when it is
    // being popped. 0 bounce left, 1 bounce right, 2 turn edge-on, anything else a fade. The base answers 0
    // for a push and 1 for a pop.
    virtual int transitionTypeForAction(bool action);

    // Both look the same: the message over a white veil, closed by "OK" (or a touch anywhere), after which
    // `onClose` runs once.
    void showSuccessMessage(const std::string& message, std::function<void()> onClose);
    void showErrorMessage(const std::string& message, std::function<void()> onClose);

private:
    void showMessage(const std::string& message, std::function<void()> onClose);
};

}  // namespace murvel
