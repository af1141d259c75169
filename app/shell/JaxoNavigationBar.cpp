/*
 * Keeps a single title label inside a bar of fixed height and paints both through setColors(),
 * which the two looks call with swapped colours. The bar takes its width from the superview when
 * it is moved, and the label follows in layout.
 */
#include "shell/JaxoNavigationBar.h"

#include "model/HTMLColor.h"
#include "ui/Theme.h"

namespace murvel {

JaxoNavigationBar::JaxoNavigationBar() {
    title_ = std::make_shared<views::Label>();
    title_->setFont(Theme::font(Theme::Bold, 16));
    title_->setTextAlignment(gfx::TextAlignment::center);
    // A subclass override can't run during construction, so a WhiteNavigationBar has the dark look
    // until applyLook() is called on it.
    JaxoNavigationBar::applyLook();
}

void JaxoNavigationBar::applyLook() {
    setColors(Theme::brand(), gfx::Color::white());
}

void WhiteNavigationBar::applyLook() {
    setColors(gfx::Color::white(), Theme::brand());
}

void JaxoNavigationBar::setColors(gfx::Color bar, gfx::Color title) {
    barTint_ = bar;
    setBackgroundColor(bar);
    title_->setTextColor(title);
}

void JaxoNavigationBar::setTitle(const std::string& title) {
    title_->setText(title);
    setNeedsLayout();
}

gfx::Size JaxoNavigationBar::sizeThatFits(gfx::Size) const {
    auto parent = superview();
    return {parent ? parent->bounds().width() : bounds().width(), Height};
}

void JaxoNavigationBar::didMoveToSuperview() {
    if (!title_->superview()) addSubview(title_);  // once the bar is owned
    // With no superview the bar keeps its own width.
    gfx::Size size = sizeThatFits({});
    setFrame({frame().origin.x, frame().origin.y, size.width, size.height});
}

void JaxoNavigationBar::layoutSubviews() {
    views::View::layoutSubviews();
    title_->setFrame(bounds().insetBy(16, 0));
}

std::shared_ptr<views::View> JaxoNavigationBar::hitTest(gfx::Point point, const views::Event* event) {
    // Each hit test sets the flag anew, so a value set from outside doesn't last.
    setUserInteractionEnabled(bounds().contains(point));
    return views::View::hitTest(point, event);
}

}  // namespace murvel
