#include "ui/BubbleView.h"

#include <algorithm>

namespace murvel {

void BubbleView::takePartsFromSubviews() {
    const auto& parts = subviews();
    if (parts.size() > 0) imageView = std::dynamic_pointer_cast<views::ImageView>(parts[0]);
    if (parts.size() > 1) titleView = std::dynamic_pointer_cast<views::Label>(parts[1]);
    if (parts.size() > 2) button = std::dynamic_pointer_cast<views::Control>(parts[2]);
}

void BubbleView::awakeFromNib() {
    takePartsFromSubviews();
    setClipsToBounds(true);
    layer()->setBorderColor(gfx::Color::black());
    layer()->setBorderWidth(0.5);
}

void BubbleView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Size size = bounds().size;
    layer()->setCornerRadius(std::min(size.width, size.height) / 2 - 0.5);
}

void BubbleView::setPerson(DentPtr newPerson, views::Control::Action action) {
    person = std::move(newPerson);
    if (auto title = titleView.lock()) title->setText(person ? person->displayName().value_or("") : "");
    if (auto image = imageView.lock()) image->setImage(person ? person->personImage() : nullptr);
    auto control = button.lock();
    if (!control) return;
    if (actionId_) control->removeTarget(actionId_);
    actionId_ = action ? control->addTarget(std::move(action), views::ControlEvent::TouchUpInside) : 0;
}

}  // namespace murvel
