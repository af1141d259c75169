/*
 * Shows one provider type as a 32-point icon above a centred name. The name is set at once, while
 * the icon is requested and arrives through a callback; clearing the cell for reuse goes through
 * the same setter with no type.
 */
#include "ViewControllers/pinmarks/ProviderTypeCollectionViewCell.h"

#include "base/SharedSelf.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

ProviderTypeCollectionViewCell::ProviderTypeCollectionViewCell() {
    icon_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    icon_->setContentMode(views::ContentMode::ScaleAspectFit);
    name_ = std::make_shared<views::Label>();
    name_->setFont(Theme::font(Theme::Regular, 11));
    name_->setTextColor(Theme::color(ColorRole::detailText));
    name_->setTextAlignment(gfx::TextAlignment::center);
    contentView()->addSubview(icon_);
    contentView()->addSubview(name_);
}

void ProviderTypeCollectionViewCell::setProviderType(const ProviderTypePtr& providerType) {
    // Stored before the request, because the callback compares against it even when it is called
    // straight away.
    providerType_ = providerType;
    name_->setText(providerType ? providerType->displayName().value_or("") : "");
    // Takes the previous type's icon away while the new one is awaited.
    icon_->setImage(nullptr);
    if (!providerType) return;
    auto weak = base::weakSelf(this);
    providerType->requestProviderImageWithCompletion(
        [weak, providerType](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent>) {
            auto cell = weak.lock();
            // A cell that shows another type by now, or is gone, ignores the late picture.
            if (cell && cell->providerType_ == providerType) cell->icon_->setImage(std::move(image));
        });
}

void ProviderTypeCollectionViewCell::prepareForReuse() {
    views::CollectionViewCell::prepareForReuse();
    setProviderType(nullptr);
}

void ProviderTypeCollectionViewCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    auto b = contentView()->bounds();
    // At a width of 80 the icon starts at x = 24.
    icon_->setFrame({(b.width() - 32) / 2, 4, 32, 32});
    name_->setFrame({0, 40, b.width(), 16});
}

}  // namespace murvel
