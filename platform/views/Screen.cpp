/*
 * Holds the main screen as a static and the further ones in an owning list, and posts a
 * notification when one is connected, disconnected or has its capture state changed. References
 * from connectScreen() are valid until that screen is disconnected or resetScreens() clears the
 * list, which posts nothing.
 */
#include "views/Screen.h"

#include <algorithm>

#include "base/NotificationCenter.h"
#include "views/AppNotification.h"

namespace views {

namespace {
std::vector<std::unique_ptr<Screen>>& connected() {
    static std::vector<std::unique_ptr<Screen>> screens;
    return screens;
}
}  // namespace

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::setCaptured(bool captured) {
    if (captured_ == captured) return;
    captured_ = captured;
    base::NotificationCenter::defaultCenter().post(AppNotification::ScreenCapturedDidChange, this);
}

std::vector<Screen*> Screen::screens() {
    std::vector<Screen*> all{&main()};
    for (auto& s : connected()) all.push_back(s.get());
    return all;
}

Screen& Screen::connectScreen(const Screen* mirrored) {
    auto screen = std::make_unique<Screen>();
    screen->mirrored_ = mirrored;
    // The bounds are copied once; later changes to the mirrored screen do not carry over.
    screen->bounds_ = mirrored ? mirrored->bounds_ : gfx::Rect{0, 0, 1920, 1080};
    screen->scale_ = 1;
    Screen& added = *screen;
    connected().push_back(std::move(screen));
    base::NotificationCenter::defaultCenter().post(AppNotification::ScreenDidConnect, &added);
    return added;
}

void Screen::disconnectScreen(Screen& screen) {
    auto& list = connected();
    auto it = std::find_if(list.begin(), list.end(), [&](auto& s) { return s.get() == &screen; });
    if (it == list.end()) return;
    // Kept alive until the post returns, so observers get a valid object that screens() no longer
    // lists.
    auto gone = std::move(*it);
    list.erase(it);
    base::NotificationCenter::defaultCenter().post(AppNotification::ScreenDidDisconnect, gone.get());
}

void Screen::resetScreens() {
    connected().clear();
    main().captured_ = false;
}

}  // namespace views
