/*
 * Lays out one row from the frame it is made with and lets its owner fill in the texts and
 * pictures afterwards. The positions are worked out once in build(), and the getters read back
 * what the labels hold, so no second copy of the texts is kept.
 */
#include "ViewControllers/wheel/SlidingActionMenuButton.h"

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "gfx/Image.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

SlidingActionMenuButton::SlidingActionMenuButton(const gfx::Rect& frame) : views::Control(frame) {}

// The constructor alone leaves the four subview pointers null, and the setters and getters use
// them unchecked, so a usable row has to come from here.
std::shared_ptr<SlidingActionMenuButton> SlidingActionMenuButton::create(const gfx::Rect& frame) {
    auto button = std::make_shared<SlidingActionMenuButton>(frame);
    button->build();
    return button;
}

void SlidingActionMenuButton::build() {
    double h = frame().height(), w = frame().width();
    setBackgroundColor(gfx::Color::white().withAlpha(0.08));
    layer()->setCornerRadius(10);
    actionIcon_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    actionIcon_->setFrame({14, (h - 40) / 2, 40, 40});
    actionIcon_->setContentMode(views::ContentMode::ScaleAspectFit);
    addIcon_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    addIcon_->setFrame({w - 14 - 30, (h - 30) / 2, 30, 30});
    addIcon_->setContentMode(views::ContentMode::ScaleAspectFit);
    // The text column starts at 68 (14 margin, 40 icon, 14 gap) and stops 52 short of the right
    // edge (14 margin, 30 add icon, 8 gap). A row 343 wide gives 223 for the text.
    titleLabel_ = wheel::label({68, h / 2 - 21, w - 68 - 52, 22}, "", 17, true);
    titleLabel_->setTextAlignment(gfx::TextAlignment::left);
    countLabel_ =
        wheel::label({68, h / 2 + 2, w - 68 - 52, 18}, "", 14, false, gfx::Color::white().withAlpha(0.65));
    countLabel_->setTextAlignment(gfx::TextAlignment::left);
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{actionIcon_, addIcon_,
                                                                                titleLabel_, countLabel_}) {
        // Touches pass through the subviews, so a tap on an icon or a text counts as a tap on the
        // row.
        view->setUserInteractionEnabled(false);
        addSubview(view);
    }
}

void SlidingActionMenuButton::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}
void SlidingActionMenuButton::setSongCount(const std::string& text) {
    countLabel_->setText(text);
}
void SlidingActionMenuButton::setAddIcon(std::shared_ptr<gfx::Image> image) {
    addIcon_->setImage(std::move(image));
}
void SlidingActionMenuButton::setActionIcon(std::shared_ptr<gfx::Image> image) {
    actionIcon_->setImage(std::move(image));
}
std::string SlidingActionMenuButton::title() const {
    return titleLabel_->text();
}
std::string SlidingActionMenuButton::songCount() const {
    return countLabel_->text();
}

}  // namespace murvel
