// The list of data sources: the on-device providers as rows with a switch, then the web provider types as
// rows with the person's accounts, stacked in a scroll view. The host chooses the subsets (nil: all) and an
// optional footer; the rows are rebuilt from the registry on every "UpdatedProvidersNotification" except the
// on-device switches' own ("active"), and the host hears `providersUpdated` after each. The view is the
// registry's delegate: the registry presents its questions and sign-ins from the host's presenter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Providers/ProvidersManager.h"
#include "base/NotificationCenter.h"
#include "base/Value.h"
#include "views/ScrollView.h"

namespace murvel {

class AppsConfigurationView;
class AppsConfigurationRow;
class MurvelActivityIndicator;
class PermissionDetectorView;

class AppsConfigurationViewDelegate {
public:
    virtual ~AppsConfigurationViewDelegate() = default;
    virtual std::shared_ptr<views::ViewController> getPresenterForAppsConfigurationView(
        AppsConfigurationView& view) = 0;
    virtual void providersUpdated() = 0;
};

class AppsConfigurationView : public views::ScrollView, public ProvidersManagerDelegate {
public:
    static constexpr double DelimiterHeight = 25;
    static constexpr std::int64_t OnDeviceCredentialType = 17;

    explicit AppsConfigurationView(const gfx::Rect& frame = {});
    // `registry`: the provider registry (the shared one when null).
    static std::shared_ptr<AppsConfigurationView> create(
        const gfx::Rect& frame, std::shared_ptr<ProvidersManager> registry = nullptr);
    ~AppsConfigurationView() override;
    void awakeFromNib();

    void setupActiveProviders(std::optional<std::vector<std::string>> active,
                              std::optional<std::vector<base::Value>> passive,
                              std::shared_ptr<views::View> footer);
    void reloadProviders();
    std::int64_t enabledAppsCount() const;
    void turnOffAllActiveProviders();
    std::shared_ptr<views::ViewController> getPresenterForProvidersManager(
        ProvidersManager& manager) override;
    void providersNotification(const base::Notification& notification);
    void layoutSubviews() override;

    // The permission warning strip of an apps screen: placed in `container` where `list` begins, collapsed
    // until a switched-on app lacks its permission; while it is open the list starts below it and keeps its
    // bottom edge.
    static std::shared_ptr<PermissionDetectorView> placePermissionStrip(
        const std::shared_ptr<views::View>& container, const std::shared_ptr<views::View>& list);
    static constexpr double PermissionStripHeight = 64;

    const std::vector<std::shared_ptr<views::View>>& stackedViews() const { return stacked_; }
    ProvidersManager& registry() const;

    bool addSectionDelimiters = false;
    bool initialSubsetSpecified = false;
    std::weak_ptr<AppsConfigurationViewDelegate> configurationDelegate;
    std::weak_ptr<MurvelActivityIndicator> activityIndicator;
    std::optional<std::vector<std::string>> activeProviders;
    std::optional<std::vector<base::Value>> passiveProviders;
    std::shared_ptr<views::View> footerView;

private:
    std::shared_ptr<ProvidersManager> registryOwner_;
    std::vector<std::shared_ptr<views::View>> stacked_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
