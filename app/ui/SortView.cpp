/*
 * Builds a row of five buttons and keeps one of them selected. An order is identified by its
 * index, shared by the name table, the title table, buttons_ and the header's accessors. A tap
 * goes through sort(), which stores the button, refreshes the row, reports the order's name and
 * fades out; setSortOrder() runs the other way, from name to button. Hiding changes alpha alone,
 * so the view keeps its place in its superview.
 */
#include "ui/SortView.h"

#include "ui/Theme.h"
#include "views/GestureRecognizer.h"

namespace murvel {

namespace {

// The sequence is tied to buttons_: timeButton() returns index 1, so moving "time" would break the
// fallback in setSortOrder().
constexpr const char* kOrders[5] = {"stacks", "time", "kind", "name", "place"};
constexpr const char* kTitles[5] = {"Stacks", "Time", "Kind", "Name", "Place"};

}  // namespace

SortView::SortView(const gfx::Rect& frame) : views::View(frame) {}

std::shared_ptr<SortView> SortView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<SortView>(frame);
    view->setBackgroundColor(Theme::color(ColorRole::brand, 0.92));
    view->layer()->setCornerRadius(8);
    // The view owns its buttons and they hold their actions, so a strong capture here would form a
    // cycle.
    std::weak_ptr<SortView> weak = view;
    for (std::size_t i = 0; i < view->buttons_.size(); ++i) {
        auto button = views::Button::create(views::ButtonType::Custom);
        button->setTitle(std::string(kTitles[i]), views::ControlState::Normal);
        button->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
        button->setTitleColor(gfx::Color::white().withAlpha(0.7), views::ControlState::Normal);
        button->setTitleColor(gfx::Color::white(), views::ControlState::Selected);
        button->addTarget(
            [weak](views::Control& sender) {
                if (auto me = weak.lock()) me->sort(static_cast<views::Button&>(sender));
            },
            views::ControlEvent::TouchUpInside);
        view->buttons_[i] = button;
        view->addSubview(button);
    }
    view->awakeFromNib();
    return view;
}

void SortView::awakeFromNib() {
    setAlpha(0);
}

void SortView::layoutSubviews() {
    views::View::layoutSubviews();
    const double width = bounds().width() / static_cast<double>(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({width * static_cast<double>(i), 0, width, bounds().height()});
}

std::string SortView::sortOrder() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (selectedButton_ && selectedButton_ == buttons_[i]) return kOrders[i];
    }
    return DefaultOrder;
}

void SortView::setSortOrder(const std::string& order) {
    selectedButton_ = timeButton();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (order == kOrders[i]) selectedButton_ = buttons_[i];
    }
    setupButtons();
}

void SortView::setupButton(views::Button& button, const views::Button* selected) {
    button.setSelected(&button == selected);
}

void SortView::setupButtons() {
    for (auto& button : buttons_) setupButton(*button, selectedButton_.get());
}

void SortView::sort(views::Button& button) {
    // Holds the view to the end of the call: the delegate may drop its last reference, and
    // hideView() still runs afterwards.
    auto keep = shared_from_this();
    selectedButton_ = std::static_pointer_cast<views::Button>(button.shared_from_this());
    setupButtons();
    // sortOrder() reads selectedButton_, so the assignment above has to come first.
    if (auto owner = delegate.lock()) owner->setSortOrder(sortOrder());
    hideView();
}

void SortView::handleSortPress(views::GestureRecognizer& recognizer) {
    // A long press goes on to further states; reacting to Began alone starts the fade once per
    // press.
    if (recognizer.state() != views::GestureState::Began) return;
    views::View::animate(0.3, [this] { setAlpha(1); });
}

void SortView::hideView() {
    views::View::animate(0.3, [this] { setAlpha(0); });
}

}  // namespace murvel
