// The records of a filter shown in a view (the older record list) as a wheel item.
#pragma once

#include "model/WheelActionItemBase.h"

namespace murvel {

class FilteredItems : public WheelActionItemBase {
public:
    FilteredItems(DentFilterPtr filter, std::shared_ptr<views::View> sourceView)
        : dentFilter_(std::move(filter)), sourceView_(std::move(sourceView)) {}

    DentFilterPtr dentFilter() const override { return dentFilter_; }
    void setDentFilter(DentFilterPtr filter) { dentFilter_ = std::move(filter); }
    std::shared_ptr<views::View> sourceView() const override { return sourceView_; }
    void setSourceView(std::shared_ptr<views::View> view) { sourceView_ = std::move(view); }

    // The localized "Filtered items".
    std::string actionTitle() const override;
    std::optional<std::string> itemInfo() const override { return std::nullopt; }
    // The filter's colour (black without a filter).
    gfx::Color defaultColor() const override;
    // The filter's included categories.
    std::optional<std::vector<std::string>> categories() const override;
    // Answered, with no image.
    std::shared_ptr<gfx::Image> itemIcon() const override { return nullptr; }
    bool respondsTo(Optional operation) const override;

private:
    DentFilterPtr dentFilter_;
    std::shared_ptr<views::View> sourceView_;
};

}  // namespace murvel
