// Table cells of the connected-account screens: a provider type with the names of its accounts
// (`ProviderTypeCell`), an on-device provider with its switch (`ActiveProviderTypeCell`) and one account's
// name
// (`ProviderAccountCell`).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Providers/ProvidersManager.h"
#include "base/Subscription.h"
#include "model/ProviderType.h"
#include "model/UserProvider.h"
#include "views/TableViewCell.h"

namespace views {
class ImageView;
class Label;
class Switch;
}  // namespace views

namespace murvel {

class PermissionDetectorBadge;

class ProviderTypeCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "ProviderTypeCell";
    // `withConnectedView`: the cell shows a connected mark of its own instead of a checkmark accessory.
    explicit ProviderTypeCell(bool withConnectedView = true);
    ~ProviderTypeCell() override;
    void setProviderType(const ProviderTypePtr& type, const std::vector<UserProviderPtr>& providers);
    // The display names of the accounts of this cell's type, in order; nothing when there are none.
    std::optional<std::vector<std::string>> accountsForProviders(
        const std::vector<UserProviderPtr>& providers) const;
    void layoutSubviews() override;

    ProviderTypePtr providerType;
    std::shared_ptr<views::ImageView> iconView;
    std::shared_ptr<views::Label> nameView, descriptionView, countView;
    std::shared_ptr<views::ImageView> connectedView;
    std::shared_ptr<views::Label> editView;
    std::shared_ptr<views::Label> accountsView;

private:
    void followSelection();
    base::Subscription selection_;
};

class ActiveProviderTypeCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "ActiveProviderTypeCell";
    ActiveProviderTypeCell();
    // The row of the on-device provider table; the switch follows the provider's stored flag.
    void setProviderData(const ProvidersManager::ActiveProvider& data, bool enabled);
    void layoutSubviews() override;

    std::shared_ptr<views::ImageView> iconImageView;
    std::shared_ptr<PermissionDetectorBadge> warningIconView;
    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Switch> activeSwitch;
    std::shared_ptr<views::View> delimiter;
};

class ProviderAccountCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "ProviderAccountCell";
    ProviderAccountCell();
    void setProvider(const UserProvider& provider);
    void layoutSubviews() override;

    std::shared_ptr<views::Label> accountView;
};

}  // namespace murvel
