// A button of the side menu: a soft white highlight fades in while a finger presses it (or slides back
// onto it) and fades out when the finger lifts or leaves.
#pragma once

#include "views/Button.h"

namespace murvel {

class SideMenuButton : public views::Button {
public:
    static constexpr int HighlightTag = 1001;

    void awakeFromNib();
    void setupButtonActions();
    void buttonPushed();
    void buttonReleased();
};

}  // namespace murvel
