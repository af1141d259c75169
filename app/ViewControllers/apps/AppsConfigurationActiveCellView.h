// The row of one on-device provider in the apps list: icon, title, permission badge and switch. The locations
// row adds a note while its permission is undecided and another provider is on. Switching goes through the
// registry, which asks for the permission; a refused change puts the switch back off. The photos row used
// during onboarding also carries the mobile-data switch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ViewControllers/apps/AppsConfigurationRow.h"
#include "base/NotificationCenter.h"

namespace views {
class ImageView;
class Label;
class LayoutConstraint;
class Switch;
}  // namespace views

namespace murvel {

class MobileNetworkUploadView;
class PermissionDetectorBadge;
class ProvidersManager;

class AppsConfigurationActiveCellView : public AppsConfigurationRow {
public:
    static constexpr double RowHeight = 75;
    static constexpr double NoteRowHeight = 100;
    static constexpr const char* LocationsNote =
        "Right now, you only store data in Murvel when the app is open.\nEnable location to store it all the "
        "time.";

    explicit AppsConfigurationActiveCellView(const gfx::Rect& frame = {});
    static std::shared_ptr<AppsConfigurationActiveCellView> create(const gfx::Rect& frame);
    ~AppsConfigurationActiveCellView() override;

    virtual void setupCell(ProvidersManager& registry, const std::string& id);
    virtual void switchChanged();
    void checkIfNoteShouldBeVisible();
    void hideDelimiterLine(bool hide);
    bool providerEnabled() const;
    bool noteShown() const;
    double preferredHeight() const override;
    void layoutSubviews() override;

    std::shared_ptr<views::ImageView> iconView;
    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Switch> onOffSwitch;
    std::shared_ptr<PermissionDetectorBadge> permissionBadge;
    std::shared_ptr<views::LayoutConstraint> heightConstraint;
    std::shared_ptr<views::View> delimiterLineView;
    std::shared_ptr<views::Label> noteLabel;
    ProvidersManager* providersManager = nullptr;
    std::string providerId;

protected:
    void build();

private:
    std::vector<base::ObserverToken> observers_;
};

class AppsConfigurationActivePhotoCellView : public AppsConfigurationActiveCellView {
public:
    static std::shared_ptr<AppsConfigurationActivePhotoCellView> create(const gfx::Rect& frame);
    using AppsConfigurationActiveCellView::AppsConfigurationActiveCellView;
    void setupCell(ProvidersManager& registry, const std::string& id) override;
    void switchChanged() override;
    double preferredHeight() const override;
    void layoutSubviews() override;

    std::shared_ptr<MobileNetworkUploadView> mobileNetworkUploadView;
};

}  // namespace murvel
