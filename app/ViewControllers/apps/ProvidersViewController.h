// The screens of the person's connected accounts. `ProvidersViewController` loads the accounts itself
// ("getproviders", again after each connection and after "GoogleSigninCompleted") and connects a provider
// type through the registry's sign-in of its credential type, presented from this screen; the registry's
// notices and alerts report the outcome. `ConnectProvidersViewController` lists the accounts of one type,
// with a last row that adds another.
#pragma once

#include <memory>
#include <vector>

#include "Providers/ProvidersManager.h"
#include "Vello/AnswerDelivery.h"
#include "ViewControllers/apps/ConnectSubViewController.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "model/ProviderType.h"
#include "model/UserProvider.h"
#include "ui/PortraitBaseViewController.h"
#include "views/TableView.h"

namespace murvel {

class JSONVelloRetriever;
}  // namespace murvel
namespace views {
class Button;
class Label;
}  // namespace views
namespace murvel {

class ProviderCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "ProviderCell";
    ProviderCell() : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {}
    // The account's name and the type's icon (set only when it arrives for the type still shown).
    void setProvider(const UserProvider& account, const ProviderTypePtr& type);
    void layoutSubviews() override;

private:
    ProviderTypePtr shownType_;
};

class ProvidersViewController : public PortraitBaseViewController, public ProvidersManagerDelegate {
public:
    // `registry`: the provider registry that signs in (the shared one when null).
    explicit ProvidersViewController(std::shared_ptr<ProvidersManager> registry = nullptr);
    ~ProvidersViewController() override;
    void awakeFromNib() override;
    void viewDidAppear(bool animated) override;

    virtual void fetchProviders();
    virtual void reloadProviders();
    void addCredentialsForProviderType(const ProviderType& type);
    // A Google or Microsoft type with exactly these sub-services (type identity as text -> scope); any other
    // type gets the "Can’t add provider" alert.
    void addCredentialsForProviderType(const ProviderType& type, const base::Dictionary& services);
    std::shared_ptr<views::ViewController> getPresenterForProvidersManager(ProvidersManager&) override {
        return shared_from_this();
    }

    RequestSlot<JSONVelloRetriever> providersRetriever;
    std::vector<UserProviderPtr> userProviders;

protected:
    ProvidersManager& registry() const;
    // A new answer of the accounts request (main queue).
    virtual void providersArrived(const std::optional<base::Value>& answer);
    // Keeps the request and takes each of its answers on the main queue.
    void follow(std::shared_ptr<JSONVelloRetriever> retriever);

private:
    std::shared_ptr<ProvidersManager> registryOwner_;
    std::vector<base::ObserverToken> observers_;
};

// The add row of a service with several sub-services (Google, Microsoft) first opens the chooser of those
// sub-services; the others connect at once.
class ConnectProvidersViewController : public ProvidersViewController,
                                       public views::TableViewDataSource,
                                       public views::TableViewDelegate,
                                       public ConnectSubViewDelegate {
public:
    static constexpr const char* AddIdentifier = "AddCell";
    using ProvidersViewController::ProvidersViewController;

    // Presents the accounts of `type` from `presenter`, with a fresh accounts request.
    static std::shared_ptr<ConnectProvidersViewController> showAccounts(
        views::ViewController& presenter, std::shared_ptr<ProvidersManager> registry, ProviderTypePtr type);
    void loadView() override;
    void viewDidLoad() override;
    // The type listed and the accounts request to follow (given by the presenting screen).
    void setProviderType(ProviderTypePtr type, std::shared_ptr<JSONVelloRetriever> retriever);
    static std::vector<UserProviderPtr> providersOfType(const std::optional<base::Value>& answer,
                                                        const ProviderType& type);
    void fetchProviders() override {}

    int numberOfRowsInSection(views::TableView&, int) override {
        return static_cast<int>(userProviders.size()) + 1;
    }
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath path) override;
    void didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) override;

    ProviderTypePtr providerForProviderId(std::int64_t identity) override;
    void selectedServices(const base::Dictionary& services) override;
    // The chooser last presented for the add row (while it is open).
    std::weak_ptr<ConnectSubViewController> chooser;

    std::shared_ptr<views::TableView> providersView;
    std::shared_ptr<views::Label> titleView;
    std::shared_ptr<views::Button> closeButton;  // dismisses the screen
    ProviderTypePtr providerType;

protected:
    void providersArrived(const std::optional<base::Value>& answer) override;
};

}  // namespace murvel
