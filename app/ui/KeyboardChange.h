// What a keyboard will-show or will-hide notification says: the keyboard's height (its width while the
// status bar is in a landscape orientation), the duration of its animation and its curve as view animation
// options.
#pragma once

#include "base/NotificationCenter.h"
#include "views/AnimationOptions.h"

namespace murvel {

struct KeyboardChange {
    double height = 0;
    double duration = 0;
    views::AnimationOptions curve = 0;

    static KeyboardChange from(const base::Notification& notification);
};

}  // namespace murvel
