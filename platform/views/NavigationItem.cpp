/*
 * Works out the fonts and colours of bar-button items per control state and keeps each item's
 * button in step with it. An item's setters here store a value and call refreshButton, which does
 * nothing until view has made the button; taps come back through sendAction. A change to the
 * shared appearance triggers no refresh, so an existing button takes it up at the next such setter
 * or view call.
 */
#include "views/NavigationItem.h"

#include "base/NavigationFaults.h"

#include "base/SharedSelf.h"
#include "views/Button.h"

namespace views {

namespace {

// The title colour of an item that names none.
constexpr gfx::Color kDefaultTint = gfx::Color::fromRGB255(0, 122, 255);

}  // namespace

std::optional<TextAttributes> StateTextAttributes::lookup(unsigned state) const {
    if (auto it = table_.find(state); it != table_.end()) return it->second;
    if (auto it = table_.find(ControlState::Normal); it != table_.end()) return it->second;
    return std::nullopt;
}

// The item's normal state beats the shared appearance's exact state: an own normal red wins over a
// shared highlighted blue. If the own entry names only a font, the colour still comes from shared.
TextAttributes StateTextAttributes::merged(const StateTextAttributes& own, const StateTextAttributes& shared,
                                           unsigned state) {
    TextAttributes result;
    for (const auto& source : {own.lookup(state), shared.lookup(state)}) {
        if (!source) continue;
        if (!result.font) result.font = source->font;
        if (!result.foregroundColor) result.foregroundColor = source->foregroundColor;
    }
    return result;
}

StateTextAttributes& BarButtonItem::appearance() {
    static StateTextAttributes shared;
    return shared;
}

void BarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    refreshButton();
}

void BarButtonItem::setImage(std::shared_ptr<gfx::Image> image) {
    image_ = std::move(image);
    refreshButton();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // A custom view follows the flag only if it is a Control; refreshButton handles the item's own
    // button.
    if (customView_)
        if (auto control = std::dynamic_pointer_cast<Control>(customView_)) control->setEnabled(enabled);
    refreshButton();
}

void BarButtonItem::sendAction() {
    if (!enabled_) return;
    if (action_)
        action_(*this);
    else
        base::NavigationFaults::report("The bar button '%s' has no action", title_.value_or("").c_str());
}

void BarButtonItem::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    attributes_.set(attributes, state);
    refreshButton();
}

TextAttributes BarButtonItem::titleTextAttributes(unsigned state) const {
    TextAttributes result = StateTextAttributes::merged(attributes_, appearance(), state);
    // refreshButton dereferences the font, so it must be set here; the colour may stay empty and
    // gets its default there.
    if (!result.font) result.font = gfx::Font::systemFont(17);
    return result;
}

std::shared_ptr<View> BarButtonItem::view() {
    if (customView_) return customView_;
    if (!button_) {
        button_ = Button::create();
        // The item owns the button, so a strong capture in the button's target would keep both
        // alive.
        auto weak = base::weakSelf(this);
        button_->addTarget(
            [weak](Control&) {
                if (auto item = weak.lock()) item->sendAction();
            },
            ControlEvent::TouchUpInside);
    }
    refreshButton();
    return button_;
}

void BarButtonItem::refreshButton() {
    if (!button_) return;
    button_->setTitle(title_, ControlState::Normal);
    button_->setImage(image_, ControlState::Normal);
    const gfx::Color normal =
        titleTextAttributes(ControlState::Normal).foregroundColor.value_or(kDefaultTint);
    for (unsigned state : {ControlState::Highlighted, ControlState::Disabled}) {
        // A state nobody set a colour for is the normal colour, faded.
        const bool named = attributes_.has(state) || appearance().has(state);
        // Without the check, lookup would fall back to the normal colour and it would not fade. An
        // entry naming just a font can still yield no colour, and then fades too.
        std::optional<gfx::Color> color = named ? titleTextAttributes(state).foregroundColor : std::nullopt;
        button_->setTitleColor(color.value_or(normal.withAlpha(state == ControlState::Disabled ? 0.35 : 0.4)),
                               state);
    }
    button_->setTitleColor(normal, ControlState::Normal);
    button_->titleLabel()->setFont(*titleTextAttributes(ControlState::Normal).font);
    button_->setEnabled(enabled_);
    // Last, since title, image and font decide the size.
    button_->sizeToFit();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    left_ = std::move(items);
    // Called after the new list is stored, so that a listener reads the new items.
    if (onChange) onChange();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    right_ = std::move(items);
    if (onChange) onChange();
}

}  // namespace views
