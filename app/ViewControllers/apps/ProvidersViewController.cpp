/*
 * Draws the account rows, keeps the account list up to date and starts the sign-in for a further
 * account. The request that follow() puts in providersRetriever hands its answers to the virtual
 * providersArrived, which refills userProviders; the subclass also filters them by type and
 * reloads its table. A sign-in goes out through the registry with the screen as its delegate. Once
 * awakeFromNib has registered the observers, the notices that follow a sign-in lead to
 * reloadProviders, which fetches the same request again.
 */
#include "ViewControllers/apps/ProvidersViewController.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "services/MurvelMixpanel.h"
#include "services/ServiceSignInController.h"
#include "shell/JaxoNavigationBar.h"
#include "shell/RightRevealButton.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

// Cells are reused, so the old picture is cleared first. shownType_ must be recorded before the
// image is requested: the completion compares against it, and one that ran at once would otherwise
// discard its own image. With a null type the row shows the name alone.
void ProviderCell::setProvider(const UserProvider& account, const ProviderTypePtr& type) {
    textLabel()->setText(account.displayName().value_or(""));
    textLabel()->setFont(Theme::font(Theme::Regular, 17));
    textLabel()->setTextColor(Theme::brand());
    imageView()->setImage(nullptr);
    shownType_ = type;
    if (!type) return;
    auto weak = base::weakSelf(this);
    type->requestProviderImageWithCompletion([weak, type](std::shared_ptr<gfx::Image> image, DentPtr) {
        auto self = weak.lock();
        if (!self || self->shownType_ != type) return;  // the cell shows another type now
        self->imageView()->setImage(std::move(image));
        self->setNeedsLayout();
    });
}

// The base class lays out first and these frames then replace its own. The 32-point icon is
// centred by height, so in a 60-point row it sits at y = (60 - 32) / 2 = 14. In a cell 320 wide
// the text is 320 - 76 = 244 wide and runs from 60 to 304, which leaves 16 free on the right.
void ProviderCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double h = bounds().height();
    imageView()->setContentMode(views::ContentMode::ScaleAspectFill);
    imageView()->setClipsToBounds(true);
    imageView()->layer()->setCornerRadius(6);
    imageView()->setFrame({16, (h - 32) / 2, 32, 32});
    textLabel()->setFrame({60, 0, bounds().width() - 76, h});
}

// --- The base screen ---

ProvidersViewController::ProvidersViewController(std::shared_ptr<ProvidersManager> registry)
    : registryOwner_(std::move(registry)) {}

// The request may have other holders and outlive the screen, so the delivery is ended here.
ProvidersViewController::~ProvidersViewController() {
    providersRetriever.observation.cancel();
}

ProvidersManager& ProvidersViewController::registry() const {
    return registryOwner_ ? *registryOwner_ : ProvidersManager::getSingletonInstance();
}

void ProvidersViewController::awakeFromNib() {
    fetchProviders();
    auto weak = base::weakSelf(this);
    auto reload = [weak](const base::Notification&) {
        // Whatever thread posts the notice, the reload runs on the main queue. The screen is held
        // weakly and looked up again there, so one that has gone in the meantime is skipped.
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->reloadProviders();
        });
    };
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(ServiceSignInController::GoogleSigninCompletedNotification, nullptr, reload));
    // The registry reloads its accounts after every connection it made for this screen, and says "all".
    observers_.push_back(center.addObserver(ProvidersManager::UpdatedProvidersNotification, nullptr,
                                            [reload](const base::Notification& n) {
                                                // The sender is read as text. A notice with no
                                                // sender, or with text other than AllObject, causes
                                                // no fetch.
                                                auto object = n.sender ? n.senderAs<std::string>() : nullptr;
                                                if (object && *object == ProvidersManager::AllObject)
                                                    reload(n);
                                            }));
}

void ProvidersViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("apps", std::nullopt, FilterManager::manager().dentFilter());
}

void ProvidersViewController::fetchProviders() {
    // The request is followed before it is fetched, so that the observation is in place when the
    // answer comes.
    follow(JSONVelloRetriever::withCommand("getproviders"));
    providersRetriever.request->fetch();
}

void ProvidersViewController::follow(std::shared_ptr<JSONVelloRetriever> retriever) {
    // The former observation ends before its request is replaced, so a late answer to the old
    // request cannot overwrite the new list. A null retriever just ends the following, and
    // reloadProviders then does nothing.
    providersRetriever.observation.cancel();
    providersRetriever.request = std::move(retriever);
    if (!providersRetriever.request) return;
    // The followed request is fetched again to reload: each of its answers is taken.
    providersRetriever.observation =
        deliverOnMain(providersRetriever.request, base::strongSelf(this), anyAnswer,
                      parseOff(&JSONVelloRetriever::response), &ProvidersViewController::providersArrived);
}

void ProvidersViewController::reloadProviders() {
    if (providersRetriever.request) providersRetriever.request->fetch();
}

void ProvidersViewController::providersArrived(const std::optional<base::Value>& answer) {
    // The list is emptied before the answer is checked: a missing answer, or one that is not an
    // array, leaves no accounts rather than the old ones.
    userProviders.clear();
    if (!answer || !answer->isArray()) return;
    for (const auto& element : answer->array())
        if (element.isDictionary())
            userProviders.push_back(UserProvider::withDictionary(element.dictionary()));
}

void ProvidersViewController::addCredentialsForProviderType(const ProviderType& type) {
    // The registry may be the shared one, so this screen makes itself the delegate before each
    // sign-in; the registry gets its presenter from the delegate.
    registry().setDelegate(base::strongSelf(this));
    registry().addCredentialsForProviderType(type);
}

void ProvidersViewController::addCredentialsForProviderType(const ProviderType& type,
                                                            const base::Dictionary& services) {
    registry().setDelegate(base::strongSelf(this));
    registry().addCredentialsForProviderType(type, services);
}

// --- One type's accounts ---

std::shared_ptr<ConnectProvidersViewController> ConnectProvidersViewController::showAccounts(
    views::ViewController& presenter, std::shared_ptr<ProvidersManager> registry, ProviderTypePtr type) {
    // The fetch starts before the screen exists, so the answer may be there before anyone follows
    // the request. setProviderType covers that case by reading the response once itself.
    auto request = JSONVelloRetriever::withCommand("getproviders");
    request->fetch();
    auto screen = std::make_shared<ConnectProvidersViewController>(std::move(registry));
    presenter.present(screen, true);
    screen->setProviderType(std::move(type), request);
    return screen;
}

void ConnectProvidersViewController::loadView() {
    ScreenFrame frame = ScreenFrame::make("Accounts", false);
    // The bar is found by its type among the frame's views. The title and the cross are made only
    // when it is there, which is why titleView is tested before each use.
    for (const auto& view : frame.root->subviews())
        if (auto bar = std::dynamic_pointer_cast<JaxoNavigationBar>(view)) {
            titleView = bar->titleLabel();
            // A screen over the apps list: its cross closes it rather than the side menu.
            frame.menuButton->setHidden(true);
            closeButton = views::Button::create();
            closeButton->setFrame(frame.menuButton->frame());
            closeButton->setTitle("\u2715", views::ControlState::Normal);
            closeButton->titleLabel()->setFont(Theme::closeButton());
            closeButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
            // The screen holds the button, so a strong capture here would make a ring that keeps
            // both alive.
            auto weak = base::weakSelf(this);
            closeButton->addTarget(
                [weak](views::Control&) {
                    if (auto self = weak.lock()) self->dismiss(true);
                },
                views::ControlEvent::TouchUpInside);
            bar->addSubview(closeButton);
        }
    providersView = views::TableView::create(frame.content->bounds());
    providersView->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                       views::Autoresizing::FlexibleHeight);
    providersView->rowHeight = 60;
    providersView->registerClass<ProviderCell>(ProviderCell::Identifier);
    // The add row has an identifier of its own, so its text and icon are set once, when the cell
    // is made, and stay right when the cell is reused.
    providersView->registerFactory(AddIdentifier, [] {
        auto cell = std::make_shared<views::TableViewCell>(views::TableViewCellStyle::Default, AddIdentifier);
        cell->textLabel()->setText("Add an account");
        cell->textLabel()->setFont(Theme::font(Theme::Semibold, 17));
        cell->textLabel()->setTextColor(Theme::color(ColorRole::link));
        cell->imageView()->setImage(gfx::Image::imageNamed("add_new_appaccount"));
        return cell;
    });
    frame.content->addSubview(providersView);
    setView(frame.root);
}

void ConnectProvidersViewController::viewDidLoad() {
    ProvidersViewController::viewDidLoad();
    auto self = base::strongSelf(this);
    providersView->dataSource = self;
    providersView->delegate = self;
    // The type can be given before or after the view loads. Both this method and setProviderType
    // set the title, so the later of the two finds what it needs.
    if (titleView && providerType) titleView->setText(providerType->displayName().value_or("") + " accounts");
}

void ConnectProvidersViewController::setProviderType(ProviderTypePtr type,
                                                     std::shared_ptr<JSONVelloRetriever> retriever) {
    // The type is stored first because providersArrived filters by it.
    providerType = std::move(type);
    if (titleView && providerType) titleView->setText(providerType->displayName().value_or("") + " accounts");
    follow(std::move(retriever));
    std::optional<base::Value> current;
    // The request may already hold its answer, so that is shown at once. Without one, the empty
    // value clears the rows of the former type until an answer is delivered.
    if (providersRetriever.request) current = providersRetriever.request->response();
    providersArrived(current);
}

std::vector<UserProviderPtr> ConnectProvidersViewController::providersOfType(
    const std::optional<base::Value>& answer, const ProviderType& type) {
    std::vector<UserProviderPtr> found;
    if (!answer || !answer->isArray()) return found;
    for (const auto& element : answer->array()) {
        if (!element.isDictionary()) continue;
        auto account = UserProvider::withDictionary(element.dictionary());
        // Both identities must be numbers and are compared as doubles, so 2 and 2.0 match. An
        // account whose type is missing or is text is left out.
        if (account->providerType().isNumber() && type.identity().isNumber() &&
            account->providerType().doubleValue() == type.identity().doubleValue())
            found.push_back(account);
    }
    return found;
}

void ConnectProvidersViewController::providersArrived(const std::optional<base::Value>& answer) {
    // Without a type the list stays empty and the table shows just the add row. An answer can also
    // come before loadView has made the table.
    userProviders = providerType ? providersOfType(answer, *providerType) : std::vector<UserProviderPtr>();
    if (providersView) providersView->reloadData();
}

std::shared_ptr<views::TableViewCell> ConnectProvidersViewController::cellForRowAtIndexPath(
    views::TableView& table, views::IndexPath path) {
    // With 3 accounts, rows 0 to 2 are accounts and row 3 is the add row. The cast below relies on
    // loadView having registered ProviderCell under its identifier.
    if (static_cast<size_t>(path.row) >= userProviders.size())
        return table.dequeueReusableCell(AddIdentifier, path);
    auto cell =
        std::static_pointer_cast<ProviderCell>(table.dequeueReusableCell(ProviderCell::Identifier, path));
    cell->setProvider(*userProviders[static_cast<size_t>(path.row)], providerType);
    return cell;
}

void ConnectProvidersViewController::didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) {
    // A tap on an account row does no more than deselect it. On the add row, a type with no
    // sub-services or a single one goes straight to the sign-in, since there is nothing to choose.
    if (static_cast<size_t>(path.row) == userProviders.size() && providerType) {
        auto subServices = registry().subServicesOf(*providerType);
        if (subServices && subServices->size() > 1) {
            auto screen = std::make_shared<ConnectSubViewController>();
            screen->delegate = base::strongSelf(this);
            screen->properties = *subServices;
            screen->serviceName = providerType->credentialType().intValue() == 2 ? "google" : "microsoft";
            chooser = screen;
            present(screen, true);
        } else {
            addCredentialsForProviderType(*providerType);
        }
    }
    table.deselectRowAtIndexPath(path, true);
}

ProviderTypePtr ConnectProvidersViewController::providerForProviderId(std::int64_t identity) {
    return registry().providerForProviderId(base::Value(identity));
}

void ConnectProvidersViewController::selectedServices(const base::Dictionary& services) {
    // The chooser calls this as its delegate, and the sign-in then covers the services it hands
    // over instead of the whole type.
    if (providerType) addCredentialsForProviderType(*providerType, services);
}

}  // namespace murvel
