// A button of the side menu: a soft white highlight fades in while a finger presses it (or slides back
// onto it) and fades out when the finger lifts or leaves. A finger that slides sideways over it drags, it
// does not press: the button lets go of that touch and sends no action.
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

    void touchesBegan(const views::TouchSet& touches, const views::Event& event) override;
    void touchesMoved(const views::TouchSet& touches, const views::Event& event) override;
    void touchesEnded(const views::TouchSet& touches, const views::Event& event) override;

private:
    gfx::Point pressedAt_;
    bool dragged_ = false;
};

}  // namespace murvel
