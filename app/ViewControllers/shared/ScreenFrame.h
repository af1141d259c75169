// The frame of the full-width screens that the side menu opens (settings, statistics, apps): the dark plate
// under the status bar, the title bar with the side-menu cross at its right, and the content area below,
// with a notice strip above it that the shared notice queue opens and shuts (the content moves down under
// an open notice).
#pragma once

#include <memory>
#include <string>

#include "gfx/Geometry.h"

namespace views {
class View;
}

namespace murvel {

class NoticesController;
class RightRevealButton;

struct ScreenFrame {
    static constexpr double StatusPlate = 47;
    static constexpr double BarHeight = 50;  // the title bar under the plate
    static constexpr double NoticeHeight = 44;

    // Where the title bar of a screen laid out by itself begins: under the status plate, or lower where
    // the window's safe area reaches further down.
    static double barTop(const views::View& root);

    std::shared_ptr<views::View> root;
    std::shared_ptr<views::View> content;  // below the title bar, flexible
    std::shared_ptr<RightRevealButton> menuButton;
    std::shared_ptr<NoticesController> notices;

    // `noticeStrip`: a notice strip between the title bar and the content.
    static ScreenFrame make(const std::string& title, bool noticeStrip);
};

}  // namespace murvel
