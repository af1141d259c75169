/*
 * Swaps child controllers in step with a tab bar. A tap goes from the button through the bar's
 * onTap to tapped(), which consults the delegate and calls setSelectedIndex(); code that selects
 * directly enters there and skips the delegate. Controller and bar each hold a selected index, and
 * the controller passes its own on to the bar. Selection works before the view is loaded: the
 * child is adopted at once and viewDidLoad() adds its view later.
 */
#include "views/TabBarController.h"
#include "base/SharedSelf.h"

#include <algorithm>
#include <cmath>

namespace views {

namespace {

constexpr double kImageSide = 26;
constexpr double kBadgeHeight = 18;

}  // namespace

// One set shared by all items. Buttons read it in refresh(), so a bar on screen shows a change
// only after its next refresh.
StateTextAttributes& TabBarItem::appearance() {
    static StateTextAttributes shared;
    return shared;
}

TextAttributes TabBarItem::titleTextAttributes(unsigned state) const {
    TextAttributes result = StateTextAttributes::merged(attributes_, appearance(), state);
    // Filling in the font here lets TabBarButton::refresh() dereference it unchecked. The colour
    // may stay unset, because its default depends on the bar's tint, which the item does not know.
    if (!result.font) result.font = gfx::Font::systemFont(10);
    return result;
}

TabBarButton::TabBarButton(std::shared_ptr<TabBarItem> item) : item_(std::move(item)) {
    image_ = std::make_shared<ImageView>();
    image_->setContentMode(ContentMode::ScaleAspectFit);
    // The picture and both labels take no touches, so a tap on them counts for the button.
    image_->setUserInteractionEnabled(false);
    addSubview(image_);
    title_ = std::make_shared<Label>();
    title_->setTextAlignment(gfx::TextAlignment::center);
    title_->setUserInteractionEnabled(false);
    addSubview(title_);
    badge_ = std::make_shared<Label>();
    badge_->setTextAlignment(gfx::TextAlignment::center);
    badge_->setFont(gfx::Font::systemFont(12));
    badge_->setTextColor(gfx::Color::white());
    badge_->setBackgroundColor(gfx::Color::fromRGB255(255, 59, 48));
    badge_->layer()->setCornerRadius(kBadgeHeight / 2);
    badge_->layer()->setMasksToBounds(true);
    badge_->setUserInteractionEnabled(false);
    addSubview(badge_);
}

void TabBarButton::refresh(gfx::Color selectedTint) {
    const bool selected = isSelected();
    image_->setImage(selected && item_->selectedImage ? item_->selectedImage : item_->image);
    title_->setText(item_->title);
    TextAttributes attributes =
        item_->titleTextAttributes(selected ? ControlState::Selected : ControlState::Normal);
    title_->setFont(*attributes.font);
    title_->setTextColor(
        attributes.foregroundColor.value_or(selected ? selectedTint : gfx::Color::fromWhite(0.57)));
    const bool badged = item_->badgeValue && !item_->badgeValue->empty();
    badge_->setHidden(!badged);
    badge_->setText(badged ? *item_->badgeValue : "");
    setNeedsLayout();
}

void TabBarButton::layoutSubviews() {
    Control::layoutSubviews();
    const gfx::Rect b = bounds();
    const double titleHeight = item_->title.empty() ? 0 : std::ceil(title_->font().lineHeight()) + 1;
    // Room is kept if either image exists, so an item with only a selected image does not shift
    // its title when the selection changes.
    const double imageSide = item_->image || item_->selectedImage ? kImageSide : 0;
    const double gap = imageSide > 0 && titleHeight > 0 ? 2 : 0;
    // In a height of 49, a 26 image, a gap of 2 and a 13 high title leave 8, so the content starts
    // at 4. Content that is too tall starts at 0.
    const double top = std::max(0.0, (b.height() - imageSide - gap - titleHeight) / 2);
    image_->setFrame({(b.width() - imageSide) / 2, top, imageSide, imageSide});
    title_->setFrame({0, top + imageSide + gap, b.width(), titleHeight});
    if (!badge_->isHidden()) {
        // At least as wide as it is high, so a short text does not squash the bubble's round ends.
        double width = std::max(kBadgeHeight, badge_->sizeThatFits({b.width(), kBadgeHeight}).width + 10);
        double left = imageSide > 0 ? image_->frame().maxX() - 8 : b.width() / 2 + 10;
        // Pulled back from the right edge when needed: in a button 40 wide the image ends at 33,
        // which asks for 25, but an 18 wide badge is placed at 22.
        badge_->setFrame({std::min(left, b.width() - width), std::max(0.0, top - 4), width, kBadgeHeight});
    }
}

TabBar::TabBar(const gfx::Rect& frame) : View(frame) {
    setBackgroundColor(barTintColor);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    for (auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    items_ = std::move(items);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<TabBarButton>(items_[i]);
        // The bar owns its buttons and they own this callback, so a strong reference would keep
        // the bar alive in a cycle. The captured index stays right because each setItems() call
        // builds new buttons.
        auto weak = base::weakSelf(this);
        int index = static_cast<int>(i);
        button->addTarget(
            [weak, index](Control&) {
                auto bar = weak.lock();
                if (bar && bar->onTap) bar->onTap(index);
            },
            ControlEvent::TouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    // The selection is kept by position, not by item; it is dropped only when that position is
    // gone.
    if (selected_ >= static_cast<int>(items_.size())) selected_ = -1;
    refresh();
}

void TabBar::setSelectedIndex(int index) {
    // An index out of range clears the highlight here, while TabBarController::setSelectedIndex()
    // ignores one.
    selected_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
    refresh();
}

void TabBar::refresh() {
    // The tints are plain fields, so a new value shows only once refresh() has copied it.
    setBackgroundColor(barTintColor);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setSelected(static_cast<int>(i) == selected_);
        buttons_[i]->refresh(tintColor);
    }
    setNeedsLayout();
}

gfx::Size TabBar::sizeThatFits(gfx::Size size) const {
    return {size.width, Height + safeAreaInsets().bottom};
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    if (buttons_.empty()) return;
    const double width = bounds().width() / static_cast<double>(buttons_.size());
    // Buttons fill just the upper 49 points; the rest of the bar's height covers the safe area
    // below.
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({i * width, 0, width, Height});
}

// The bar exists before the view does, so items and selection can be set early.
TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {}

void TabBarController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto weak = base::weakSelf(this);
    // Weak, since the controller owns the bar and the bar owns this callback.
    tabBar_->onTap = [weak](int index) {
        if (auto self = weak.lock()) self->tapped(index);
    };
    view()->addSubview(tabBar_);
    // A child selected before loading already has its parent and lacks only its place in the view.
    // Index 0 puts it beneath the bar.
    if (auto shown = selectedViewController()) view()->insertSubview(shown->view(), 0);
    layoutSelected();
}

std::shared_ptr<TabBarItem> TabBarController::tabBarItemAt(int index) const {
    const auto& items = tabBar_->items();
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          std::vector<std::shared_ptr<TabBarItem>> items) {
    // Must come before the list is replaced, as the shown child is looked up through the old list
    // and index.
    removeShown();
    controllers_ = std::move(controllers);
    // Evens out the two lists: missing items become null and are filled in below, surplus ones are
    // dropped.
    items.resize(controllers_.size());
    for (std::size_t i = 0; i < controllers_.size(); ++i)
        if (!items[i]) items[i] = std::make_shared<TabBarItem>(controllers_[i]->title(), nullptr);
    tabBar_->setItems(std::move(items));
    // Without this reset, selecting tab 0 after tab 0 would count as no change and the new child
    // would not be shown.
    selected_ = -1;
    setSelectedIndex(controllers_.empty() ? -1 : 0);
}

void TabBarController::setTabBarItem(int index, std::shared_ptr<TabBarItem> item) {
    if (index < 0 || index >= static_cast<int>(controllers_.size()) || !item) return;
    // A copy, because items() refers to the very list that setItems() replaces.
    auto items = tabBar_->items();
    items[index] = std::move(item);
    tabBar_->setItems(std::move(items));
    tabBar_->setSelectedIndex(selected_);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<int>(controllers_.size()) ? controllers_[selected_]
                                                                               : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it != controllers_.end()) setSelectedIndex(static_cast<int>(it - controllers_.begin()));
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(controllers_.size()) || index == selected_) return;
    auto next = controllers_[index];
    // Runs while selected_ still names the old child, which is how removeShown() finds it.
    removeShown();
    selected_ = index;
    addChild(next);
    if (isViewLoaded()) {
        view()->insertSubview(next->view(), 0);
        layoutSelected();
    }
    // Told last, when the child has its parent and, if the container is loaded, its view in place.
    next->didMoveToParent(this);
    tabBar_->setSelectedIndex(index);
}

void TabBarController::removeShown() {
    auto shown = selectedViewController();
    if (!shown) return;
    shown->willMoveToParent(nullptr);
    // A child whose view was not loaded has nothing to take out of the container.
    if (shown->isViewLoaded()) shown->view()->removeFromSuperview();
    shown->removeFromParent();
}

void TabBarController::tapped(int index) {
    if (index < 0 || index >= static_cast<int>(controllers_.size())) return;
    // Locked once for both calls, so the delegate stays alive from the question to the notice.
    auto d = delegate.lock();
    // A refusal leaves the child and the bar's highlight alone, since only setSelectedIndex()
    // moves them. Tapping the current tab still asks and tells the delegate, though nothing is
    // swapped.
    if (d && !d->shouldSelectViewController(*this, *controllers_[index])) return;
    setSelectedIndex(index);
    if (d) d->didSelectViewController(*this, *controllers_[index]);
}

void TabBarController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutSelected();
}

void TabBarController::layoutSelected() {
    if (!isViewLoaded()) return;
    const gfx::Rect b = view()->bounds();
    // With a height of 800 and a bottom inset of 34 the bar is 83 high and starts at 717, and the
    // child gets the 717 above it.
    const double barHeight = TabBar::Height + view()->safeAreaInsets().bottom;
    tabBar_->setFrame({0, b.height() - barHeight, b.width(), barHeight});
    if (auto shown = selectedViewController(); shown && shown->isViewLoaded())
        shown->view()->setFrame({0, 0, b.width(), b.height() - barHeight});
}

}  // namespace views
