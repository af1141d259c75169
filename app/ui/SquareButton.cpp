/*
 * Ties a highlight subview to the button's touch events. awakeFromNib() has to run for the
 * feedback to work: it registers one action for a finger arriving and one for it leaving, and both
 * look the highlight up by its tag. A release leaves the view in place at alpha 0, ready for the
 * next press.
 */
#include "ui/SquareButton.h"
#include "base/SharedSelf.h"

namespace murvel {

using views::ControlEvent::TouchCancel;
using views::ControlEvent::TouchDown;
using views::ControlEvent::TouchDragEnter;
using views::ControlEvent::TouchDragExit;
using views::ControlEvent::TouchUpInside;
using views::ControlEvent::TouchUpOutside;

void SquareButton::awakeFromNib() {
    // The button holds its own actions: capture it weakly.
    auto weak = base::weakSelf(this);
    addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->buttonPushed();
        },
        TouchDown | TouchDragEnter);
    addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->buttonReleased();
        },
        TouchUpInside | TouchUpOutside | TouchDragExit | TouchCancel);
}

std::shared_ptr<views::View> SquareButton::highlightView() {
    return viewWithTag(HighlightTag);
}

void SquareButton::buttonPushed() {
    auto highlight = highlightView();
    if (!highlight) {
        highlight = views::View::create(bounds());
        highlight->setTag(HighlightTag);
        highlight->setBackgroundColor(gfx::Color::white().withAlpha(0.35));
        highlight->layer()->setCornerRadius(5);
        // Lets touches through to the button, which would otherwise lose those landing on the
        // highlight.
        highlight->setUserInteractionEnabled(false);
        insertSubview(highlight, 0);
    }
    // Restarts from transparent, so a finger coming back during a fade-out also fades in from
    // zero.
    highlight->setAlpha(0);
    views::View::animate(FadeDuration, [highlight] { highlight->setAlpha(1); });
}

void SquareButton::buttonReleased() {
    auto highlight = highlightView();
    if (!highlight) return;
    views::View::animate(FadeDuration, [highlight] { highlight->setAlpha(0); });
}

}  // namespace murvel
