/*
 * Reads a keyboard notification into plain values that a view can use to move along with the
 * keyboard.
 */
#include "ui/KeyboardChange.h"

#include "views/AppNotification.h"
#include "views/Application.h"

namespace murvel {

KeyboardChange KeyboardChange::from(const base::Notification& notification) {
    const auto& info = notification.userInfo;
    auto frame = views::Application::rectFromValue(info[views::AppNotification::KeyboardFrameEndKey]);
    auto orientation = views::Application::shared().statusBarOrientation();
    bool landscape = orientation == views::InterfaceOrientation::LandscapeLeft ||
                     orientation == views::InterfaceOrientation::LandscapeRight;
    KeyboardChange change;
    // In landscape the keyboard's height is taken from the frame's width: a frame 216 wide and
    // 1024 high gives 216.
    change.height = landscape ? frame.width() : frame.height();
    change.duration = info[views::AppNotification::KeyboardAnimationDurationKey].doubleValue();
    // The notification carries a bare curve number, which is converted into the form animation
    // options take.
    change.curve = views::AnimationOption::curve(
        static_cast<std::uint32_t>(info[views::AppNotification::KeyboardAnimationCurveKey].intValue()));
    return change;
}

}  // namespace murvel
