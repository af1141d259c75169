// The display: its size in points and its scale (pixels per point). A phone-sized 390 x 844 at scale 3
// unless the host sets another.
//
// Recording and mirroring: a screen may be captured (recorded, or shown elsewhere), and further screens may
// connect, one of which may mirror the main screen. There is no such thing on a desktop, so the host or a
// test sets it; each change posts its notification (AppNotification::ScreenCapturedDidChange,
// ScreenDidConnect, ScreenDidDisconnect) with the screen as object.
#pragma once

#include <memory>
#include <vector>

#include "gfx/Geometry.h"

namespace views {

class Screen {
public:
    static Screen& main();
    gfx::Rect bounds() const { return bounds_; }
    double scale() const { return scale_; }
    void setBounds(const gfx::Rect& bounds) { bounds_ = bounds; }
    void setScale(double scale) { scale_ = scale; }
    // The insets that keep content clear of the notch and the home indicator (none on a desktop).
    gfx::EdgeInsets safeAreaInsets() const { return safeArea_; }
    void setSafeAreaInsets(const gfx::EdgeInsets& insets) { safeArea_ = insets; }
    // The status bar and home indicator of the 390 x 844 phone.
    static constexpr gfx::EdgeInsets kPhoneSafeAreaInsets{47, 0, 34, 0};

    bool isCaptured() const { return captured_; }
    void setCaptured(bool captured);
    // The screen this one mirrors (null: shows its own content).
    const Screen* mirroredScreen() const { return mirrored_; }

    // The main screen and every connected one, in order.
    static std::vector<Screen*> screens();
    // Connects a further display, mirroring `mirrored` (or showing its own content for null).
    static Screen& connectScreen(const Screen* mirrored);
    static void disconnectScreen(Screen& screen);
    // Back to the main screen alone, not captured (tests).
    static void resetScreens();

private:
    gfx::Rect bounds_{0, 0, 390, 844};
    double scale_ = 3;
    gfx::EdgeInsets safeArea_;
    bool captured_ = false;
    const Screen* mirrored_ = nullptr;
};

}  // namespace views
