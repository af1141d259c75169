// The row of one web provider type in the apps list: its icon and name, one line per connected account of
// the type and, closed, just the accounts' names; open, a delete button on each account and a line that adds
// another. A type without accounts shows only its add button. Adding and removing go through the registry,
// whose reload rebuilds the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ViewControllers/apps/AppsConfigurationRow.h"
#include "base/Value.h"

namespace views {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace views

namespace murvel {

class ObjectStorageImageView;
class ProvidersManager;

class AppsConfigurationPassiveCellButtonView : public views::View {
public:
    static constexpr double OpenHeight = 45;
    static constexpr double ClosedHeight = 25;
    static std::shared_ptr<AppsConfigurationPassiveCellButtonView> create();

    bool addType = false;
    std::shared_ptr<views::ImageView> iconView;
    std::shared_ptr<views::ImageView> failedBadge;
    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Button> button;
    std::shared_ptr<views::View> delimiterView;
    std::shared_ptr<views::LayoutConstraint> heightConstraint;
    void layoutSubviews() override;
};

class AppsConfigurationPassiveCellView : public AppsConfigurationRow {
public:
    static constexpr double HeaderHeight = 65;
    static constexpr double RowHeight = 75;
    static constexpr const char* AddLineText = "Add a new account to this provider";
    static constexpr const char* UnavailableText = "Not available in this build (no client id)";

    explicit AppsConfigurationPassiveCellView(const gfx::Rect& frame = {});
    static std::shared_ptr<AppsConfigurationPassiveCellView> create(const gfx::Rect& frame);

    void setupCell(ProvidersManager& registry, const base::Value& providerType);
    void createAccountLine(const std::string& text, std::int64_t identity, bool add, bool failed);
    // createAccountLine()'s flags, by name.
    static constexpr bool AddLine = true, AccountLine = false;
    static constexpr bool Failed = true, NotFailed = false;
    void changeAccountLine(AppsConfigurationPassiveCellButtonView& line, bool open);
    void openCloseButtonPressed();
    void addButtonPressed();
    void deleteButtonPressed(views::Button& sender);
    // A tap on the closed list of account names: the accounts screen of the type.
    void accountsPressed();
    std::int64_t enabledProviders() const;
    // The type's service cannot be connected in this build: the row says so and its "+" only explains.
    bool isUnavailable() const { return unavailable_; }
    const std::vector<std::shared_ptr<AppsConfigurationPassiveCellButtonView>>& lines() const {
        return lines_;
    }
    double preferredHeight() const override;
    void layoutSubviews() override;

    bool isOpen = false;
    std::shared_ptr<ObjectStorageImageView> iconView;
    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Button> addButton;
    std::shared_ptr<views::Button> openCloseButton;
    std::shared_ptr<views::ImageView> openCloseArrowImageView;
    std::shared_ptr<views::View> providerContainer;
    ProvidersManager* providersManager = nullptr;
    base::Value providerId;

private:
    void build();
    std::shared_ptr<views::View> bottomLine_;
    std::shared_ptr<views::Button> accountsButton_;
    std::shared_ptr<views::Label> unavailableLabel_;
    bool unavailable_ = false;
    std::vector<std::shared_ptr<AppsConfigurationPassiveCellButtonView>> lines_;
};

}  // namespace murvel
