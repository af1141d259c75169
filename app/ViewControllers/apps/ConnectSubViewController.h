// The chooser of a service's sub-services (the parts of one Google or Microsoft account): a checklist with
// every sub-service ticked at first and a connect button that is enabled while at least one is ticked.
// Connect hands the ticked ones (id -> scope) to the delegate once the chooser has closed; close sends
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Value.h"
#include "model/ProviderType.h"
#include "ui/PortraitBaseViewController.h"
#include "views/TableView.h"

namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class ConnectSubViewDelegate {
public:
    virtual ~ConnectSubViewDelegate() = default;
    // The provider type of a sub-service, or null.
    virtual ProviderTypePtr providerForProviderId(std::int64_t identity) = 0;
    // The ticked sub-services (id -> scope), when the person connects.
    virtual void selectedServices(const base::Dictionary& services) = 0;
};

class ConnectSubTableViewCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "cell";
    ConnectSubTableViewCell();
    void layoutSubviews() override;

    std::shared_ptr<views::ImageView> icon;
    std::shared_ptr<views::Label> name;
    std::shared_ptr<views::View> tickBox;
    std::shared_ptr<views::ImageView> tickMark;
    std::int64_t providerId = 0;
};

class ConnectSubViewController : public PortraitBaseViewController,
                                 public views::TableViewDataSource,
                                 public views::TableViewDelegate {
public:
    void loadView() override;
    void viewDidLoad() override;

    void closeButtonPressed();
    void connectButtonPressed();
    void updateConnectButtonState();

    int numberOfRowsInSection(views::TableView&, int) override { return static_cast<int>(serviceIds.size()); }
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath path) override;
    void didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) override;

    // Set by the presenting code before the view loads.
    std::weak_ptr<ConnectSubViewDelegate> delegate;
    base::Dictionary properties;
    std::string serviceName;

    std::shared_ptr<views::TableView> serviceTableView;
    std::shared_ptr<views::Label> providerNameLabel;
    std::shared_ptr<views::Label> serviceQuestionLabel;
    std::shared_ptr<views::Button> connectButton;
    std::vector<base::Value> services;
    std::vector<std::string> serviceIds;
    base::Dictionary selectedServices;
};

}  // namespace murvel
