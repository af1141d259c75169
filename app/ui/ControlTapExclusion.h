// A gesture delegate for a tap recognizer on a container (a list, a card) that lets the controls inside it
// answer their own taps: the recognizer takes no touch that begins on an enabled control between the touched
// view and the recognizer's own view. Without it the container's tap recognizes first and cancels the
// control's touches, so a button in a card never fires.
#pragma once

#include <memory>

#include "views/GestureRecognizer.h"

namespace murvel {

class ControlTapExclusion : public views::GestureRecognizerDelegate {
public:
    // One shared instance serves every recognizer (it keeps no state).
    static const std::shared_ptr<ControlTapExclusion>& shared();
    // Whether the touch began on an enabled control inside the recognizer's view (the view itself excluded).
    static bool touchBeganOnControl(const views::GestureRecognizer& recognizer, const views::Touch& touch);
    bool shouldReceiveTouch(views::GestureRecognizer& recognizer, const views::Touch& touch) override;
};

}  // namespace murvel
