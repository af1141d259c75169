/*
 * Gives a menu button its press highlight and tells a press from a sideways drag. The control
 * events drive the highlight, while the touch overrides decide which touches the base button gets
 * to see. The flag dragged_ links the overrides: it is cleared when a touch begins, and once set
 * it keeps the rest of that touch from the base class.
 */
#include "shell/SideMenuButton.h"

#include <cmath>

#include "views/TapGestureRecognizer.h"

namespace murvel {

void SideMenuButton::awakeFromNib() {
    setupButtonActions();
}

// Each call adds both targets again, so it should run once per button.
void SideMenuButton::setupButtonActions() {
    using namespace views::ControlEvent;
    addTarget([](views::Control& c) { static_cast<SideMenuButton&>(c).buttonPushed(); },
              TouchDown | TouchDragEnter);
    addTarget([](views::Control& c) { static_cast<SideMenuButton&>(c).buttonReleased(); },
              TouchUpInside | TouchCancel | TouchDragExit | TouchUpOutside);
}

void SideMenuButton::buttonPushed() {
    // The highlight is made on the first press and found again by its tag on later ones. It starts
    // at alpha 0 so that the first press fades in too.
    auto highlight = viewWithTag(HighlightTag);
    if (!highlight) {
        highlight = views::View::create(bounds());
        highlight->setBackgroundColor(gfx::Color::white());
        highlight->layer()->setCornerRadius(4);
        highlight->setClipsToBounds(true);
        highlight->setAlpha(0);
        highlight->setTag(HighlightTag);
        highlight->setUserInteractionEnabled(false);
        addSubview(highlight);
    }
    views::View::animate(0.2, [highlight] { highlight->setAlpha(0.1); });
}

void SideMenuButton::buttonReleased() {
    if (auto highlight = viewWithTag(HighlightTag))
        views::View::animate(0.2, [highlight] { highlight->setAlpha(0); });
}

void SideMenuButton::touchesBegan(const views::TouchSet& touches, const views::Event& event) {
    dragged_ = false;
    if (!touches.empty()) pressedAt_ = touches.front()->locationInWindow;
    views::Button::touchesBegan(touches, event);
}

void SideMenuButton::touchesMoved(const views::TouchSet& touches, const views::Event& event) {
    if (dragged_) return;
    // Only the horizontal distance from the starting point counts; vertical movement is left to
    // the base button.
    if (!touches.empty() && std::abs(touches.front()->locationInWindow.x - pressedAt_.x) >
                                views::TapGestureRecognizer::allowableMovement) {
        dragged_ = true;
        // The base button gets a cancel in place of this move, which ends its press without an
        // action.
        views::Button::touchesCancelled(touches, event);
        return;
    }
    views::Button::touchesMoved(touches, event);
}

void SideMenuButton::touchesEnded(const views::TouchSet& touches, const views::Event& event) {
    if (dragged_) return;
    views::Button::touchesEnded(touches, event);
}

}  // namespace murvel
