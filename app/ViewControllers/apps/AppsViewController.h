// The apps screen: every data source with section delimiters, opened full width from the side menu (and by
// the deep link "connect"). The registry presents its permission questions and sign-ins from this screen.
#pragma once

#include <memory>

#include "ViewControllers/apps/AppsConfigurationView.h"
#include "ui/PortraitBaseViewController.h"

namespace murvel {

class MurvelActivityIndicator;
class NoticesController;
class PermissionDetectorView;

class AppsViewController : public PortraitBaseViewController, public AppsConfigurationViewDelegate {
public:
    static constexpr const char* StoryboardName = "Apps";
    static constexpr const char* SceneName = "AppsViewController";

    explicit AppsViewController(std::shared_ptr<ProvidersManager> registry = nullptr)
        : registry_(std::move(registry)) {}
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<views::ViewController> getPresenterForAppsConfigurationView(
        AppsConfigurationView&) override {
        return shared_from_this();
    }
    void providersUpdated() override {}

    std::shared_ptr<AppsConfigurationView> appsView;
    std::shared_ptr<PermissionDetectorView> permissionDetectorView;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator;
    std::shared_ptr<NoticesController> notices;

private:
    std::shared_ptr<ProvidersManager> registry_;
};

}  // namespace murvel
