// A step of a multi-step message box inside a PopupNavigationController. Steps replace each other with the
// message-box push animator; each step chooses the kind of move.
#pragma once

#include "ui/MessageBoxViewController.h"

namespace murvel {

class PushMessageBoxViewController : public MessageBoxViewController {
public:
    // The push animator's transition type: `action` is true when this step is being pushed, false when it is
    // being popped. 0 bounce left, 1 bounce right, 2 turn edge-on, anything else a fade. The base answers 0
    // for a push and 1 for a pop.
    virtual int transitionTypeForAction(bool action);
};

}  // namespace murvel
