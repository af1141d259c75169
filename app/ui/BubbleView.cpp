/*
 * Fits a bubble's picture, name and button, found by subview position, to one person at a time.
 * awakeFromNib must run after the subviews are in place, and setPerson after that, since it skips
 * each element not found.
 */
#include "ui/BubbleView.h"

#include <algorithm>

namespace murvel {

void BubbleView::takeElementsFromSubviews() {
    const auto& elements = subviews();
    // A failed cast leaves the pointer empty, so a subview of another kind is ignored.
    if (elements.size() > 0) imageView = std::dynamic_pointer_cast<views::ImageView>(elements[0]);
    if (elements.size() > 1) titleView = std::dynamic_pointer_cast<views::Label>(elements[1]);
    if (elements.size() > 2) button = std::dynamic_pointer_cast<views::Control>(elements[2]);
}

void BubbleView::awakeFromNib() {
    takeElementsFromSubviews();
    setClipsToBounds(true);
    layer()->setBorderColor(gfx::Color::black());
    layer()->setBorderWidth(0.5);
}

void BubbleView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Size size = bounds().size;
    // A 100 x 40 bubble gets radius 19.5.
    layer()->setCornerRadius(std::min(size.width, size.height) / 2 - 0.5);
}

void BubbleView::setPerson(DentPtr newPerson, views::Control::Action action) {
    person = std::move(newPerson);
    if (auto title = titleView.lock()) title->setText(person ? person->displayName().value_or("") : "");
    if (auto image = imageView.lock()) image->setImage(person ? person->personImage() : nullptr);
    auto control = button.lock();
    if (!control) return;
    // Zero means no action is registered. The old target goes first, so reusing the bubble never
    // fires two actions; an empty action just unregisters.
    if (actionId_) control->removeTarget(actionId_);
    actionId_ = action ? control->addTarget(std::move(action), views::ControlEvent::TouchUpInside) : 0;
}

}  // namespace murvel
