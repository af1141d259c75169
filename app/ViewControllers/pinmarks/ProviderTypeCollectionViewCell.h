// One kind of source in a collection: its icon above its name.
#pragma once

#include <memory>

#include "model/ProviderType.h"
#include "views/CollectionViewCell.h"

namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class ProviderTypeCollectionViewCell : public views::CollectionViewCell {
public:
    static constexpr const char* ReuseIdentifier = "ProviderTypeCell";

    ProviderTypeCollectionViewCell();
    // Shows the kind (none: an empty cell).
    void setProviderType(const ProviderTypePtr& providerType);
    const ProviderTypePtr& providerType() const { return providerType_; }
    const std::shared_ptr<views::Label>& nameLabel() const { return name_; }

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    ProviderTypePtr providerType_;
    std::shared_ptr<views::ImageView> icon_;
    std::shared_ptr<views::Label> name_;
};

}  // namespace murvel
