/*
 * Gives a wheel item its title, and its colour and categories read from the held filter at each
 * call, so a filter replaced through the setter counts from the next call on.
 */
#include "model/FilteredItems.h"

#include "base/Bundle.h"

namespace murvel {

std::string FilteredItems::actionTitle() const {
    return base::Bundle::main().localizedString("Filtered items");
}

gfx::Color FilteredItems::defaultColor() const {
    return dentFilter_ ? dentFilter_->filterColor() : WheelActionItemBase::defaultColor();
}

std::optional<std::vector<std::string>> FilteredItems::categories() const {
    return dentFilter_ ? dentFilter_->includedCategories() : std::nullopt;
}

bool FilteredItems::respondsTo(Optional operation) const {
    // Claims the icon itself, although itemIcon() is null; other operations are left to the base
    // class.
    return operation == Optional::ItemIcon || WheelActionItemBase::respondsTo(operation);
}

}  // namespace murvel
