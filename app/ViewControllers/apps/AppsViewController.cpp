/*
 * Hosts the list of data sources as a screen of its own, with a permission strip above it and a
 * loading indicator over it. loadView() builds and connects the views; viewDidLoad() then becomes
 * the list's delegate and asks for all providers, which triggers the first build of the rows.
 */
#include "ViewControllers/apps/AppsViewController.h"

#include "ViewControllers/shared/ScreenFrame.h"
#include "base/SharedSelf.h"
#include "model/FilterManager.h"
#include "services/MurvelMixpanel.h"
#include "ui/MurvelActivityIndicator.h"

namespace murvel {

void AppsViewController::loadView() {
    ScreenFrame frame = ScreenFrame::make("Apps", true);
    notices = frame.notices;
    appsView = AppsConfigurationView::create(frame.content->bounds(), registry_);
    appsView->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    frame.content->addSubview(appsView);
    permissionDetectorView = AppsConfigurationView::placePermissionStrip(frame.content, appsView);
    activityIndicator =
        MurvelActivityIndicator::create({(frame.content->bounds().width() - 40) / 2, 120, 40, 40});
    frame.content->addSubview(activityIndicator);
    appsView->activityIndicator = activityIndicator;
    setView(frame.root);
}

void AppsViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    // Started before the list is set up, because a registry that has already loaded makes that
    // call stop the indicator at once.
    activityIndicator->startAnimating();
    appsView->configurationDelegate = base::strongSelf(this);
    appsView->addSectionDelimiters = true;
    appsView->setupActiveProviders(std::nullopt, std::nullopt, nullptr);
}

void AppsViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("apps", std::nullopt, FilterManager::manager().dentFilter());
}

}  // namespace murvel
