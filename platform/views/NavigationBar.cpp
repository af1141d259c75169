/*
 * Keeps a stack of navigation items and lays out the last one as the bar's content. Changes to the
 * stack go through itemsChanged, which hooks the new top item's onChange to the bar and asks for
 * layout; the look's setters ask for layout too. layoutSubviews then reads the resolved look and
 * rebuilds the item views, and fits the title last because its width depends on the space they
 * leave.
 */
#include "views/NavigationBar.h"
#include "base/SharedSelf.h"

#include <algorithm>

namespace views {

NavigationBar::NavigationBar(const gfx::Rect& frame) : View(frame) {
    background_ = View::create();
    background_->setUserInteractionEnabled(false);
    // Added first, so that it lies beneath the title and the item views that layout adds later.
    addSubview(background_);
    title_ = std::make_shared<Label>();
    title_->setTextAlignment(gfx::TextAlignment::center);
    addSubview(title_);
}

std::shared_ptr<NavigationBar> NavigationBar::create(const gfx::Rect& frame) {
    return std::make_shared<NavigationBar>(frame);
}

// Changing the returned look marks no bar for layout; a bar picks it up when it is next laid out.
NavigationBarAppearance& NavigationBar::appearance() {
    static NavigationBarAppearance shared;
    return shared;
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // The old items may live on elsewhere, so they are unhooked before the list is replaced.
    for (auto& item : items_) item->onChange = nullptr;
    items_ = std::move(items);
    itemsChanged();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    if (!item) return;
    // Only the top item is shown, so the one about to be covered stops asking for layout.
    if (auto top = topItem()) top->onChange = nullptr;
    items_.push_back(std::move(item));
    itemsChanged();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool) {
    if (items_.empty()) return nullptr;
    // Kept before the pop so that it can be returned; itemsChanged then hooks the item uncovered
    // beneath it.
    auto popped = items_.back();
    popped->onChange = nullptr;
    items_.pop_back();
    itemsChanged();
    return popped;
}

void NavigationBar::itemsChanged() {
    if (auto top = topItem()) {
        // The bar owns its items, so a strong capture here would form a cycle and keep both alive.
        auto weak = base::weakSelf(this);
        top->onChange = [weak] {
            if (auto bar = weak.lock()) bar->setNeedsLayout();
        };
    }
    setNeedsLayout();
}

gfx::Color NavigationBar::barTintColor() const {
    if (barTint_) return *barTint_;
    return appearance().barTintColor.value_or(gfx::Color::fromWhite(0.97));
}

void NavigationBar::setBarTintColor(std::optional<gfx::Color> color) {
    barTint_ = color;
    setNeedsLayout();
}

bool NavigationBar::isTranslucent() const {
    if (translucent_) return *translucent_;
    return appearance().translucent.value_or(true);
}

void NavigationBar::setTranslucent(std::optional<bool> translucent) {
    translucent_ = translucent;
    setNeedsLayout();
}

TextAttributes NavigationBar::titleTextAttributes() const {
    const TextAttributes& shared = appearance().titleTextAttributes;
    // Font and colour fall back separately, and both are set on return: layoutSubviews
    // dereferences them unchecked.
    TextAttributes result = titleAttributes_;
    if (!result.font) result.font = shared.font.value_or(gfx::Font::boldSystemFont(17));
    if (!result.foregroundColor)
        result.foregroundColor = shared.foregroundColor.value_or(gfx::Color::black());
    return result;
}

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes) {
    titleAttributes_ = attributes;
    setNeedsLayout();
}

BarPosition NavigationBar::barPosition() const {
    auto d = delegate.lock();
    return d ? d->positionForBar(const_cast<NavigationBar&>(*this)) : BarPosition::Any;
}

gfx::Size NavigationBar::sizeThatFits(gfx::Size size) const {
    return {size.width, DefaultHeight};
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Rect b = bounds();

    // Attached to the top: the background reaches up to the window's top edge, under the status bar.
    double above = 0;
    // A 44-point bar lying 20 points down its window gets a background at y -20, 64 high.
    if (barPosition() == BarPosition::TopAttached && window())
        above = std::max(0.0, convertPointTo({0, 0}, nullptr).y);
    gfx::Color tint = barTintColor();
    background_->setFrame({0, -above, b.width(), b.height() + above});
    background_->setBackgroundColor(isTranslucent() ? tint.withAlpha(tint.alpha * 0.85) : tint);

    // Views from the last layout go first, since the top item or its buttons may have changed.
    for (auto& view : itemViews_) view->removeFromSuperview();
    itemViews_.clear();
    auto top = topItem();
    double left = ItemMargin, right = b.width() - ItemMargin;
    if (top) {
        for (const auto& item : top->leftBarButtonItems()) {
            auto view = item->view();
            gfx::Size size = view->sizeThatFits({b.width(), b.height()});
            // A custom view that already has a width keeps its own size instead of the fitted one.
            if (view->frame().size.width > 0 && item->customView()) size = view->frame().size;
            view->setFrame({left, (b.height() - size.height) / 2, size.width, size.height});
            left += size.width + ItemMargin;
            addSubview(view);
            itemViews_.push_back(view);
        }
        for (const auto& item : top->rightBarButtonItems()) {
            auto view = item->view();
            gfx::Size size = view->sizeThatFits({b.width(), b.height()});
            if (view->frame().size.width > 0 && item->customView()) size = view->frame().size;
            // The width comes off before placing, as x is the view's left edge: in a 320-point bar
            // a 40-point item stands at 272, and the next must end at 264.
            right -= size.width;
            view->setFrame({right, (b.height() - size.height) / 2, size.width, size.height});
            right -= ItemMargin;
            addSubview(view);
            itemViews_.push_back(view);
        }
    }

    TextAttributes attributes = titleTextAttributes();
    title_->setFont(*attributes.font);
    title_->setTextColor(*attributes.foregroundColor);
    title_->setText(top ? top->title : "");
    // Centred on the bar, narrowed evenly so that it stays clear of the items on both sides.
    double half = std::max(0.0, std::min(b.width() / 2 - left, right - b.width() / 2));
    // With left at 46 and right at 264 in a 320-point bar, half is the smaller of 114 and 104, so
    // the title spans 56 to 264. Items reaching the middle leave it no width.
    title_->setFrame({b.width() / 2 - half, 0, 2 * half, b.height()});
}

}  // namespace views
