/*
 * Turns the registry's providers into a stack of rows and keeps it up to date. create() stores the
 * registry, and awakeFromNib() then subscribes to its updates and makes the view its delegate.
 * Nothing is listed until setupActiveProviders() has named the subsets; from then on
 * reloadProviders() throws the rows away and builds new ones. stacked_ holds the views from top to
 * bottom, and layoutSubviews() derives each position from the heights before it.
 */
#include "ViewControllers/apps/AppsConfigurationView.h"

#include "ViewControllers/apps/AppsConfigurationActiveCellView.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/shared/OnboardingProgress.h"
#include "base/SharedSelf.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/PermissionDetectorView.h"
#include "views/LayoutConstraint.h"

namespace murvel {

AppsConfigurationView::AppsConfigurationView(const gfx::Rect& frame) : views::ScrollView(frame) {}

std::shared_ptr<AppsConfigurationView> AppsConfigurationView::create(
    const gfx::Rect& frame, std::shared_ptr<ProvidersManager> registry) {
    auto view = std::make_shared<AppsConfigurationView>(frame);
    // Has to be set before awakeFromNib(), which calls registry() and would otherwise attach the
    // view to the shared registry.
    view->registryOwner_ = std::move(registry);
    view->awakeFromNib();
    return view;
}

AppsConfigurationView::~AppsConfigurationView() = default;

ProvidersManager& AppsConfigurationView::registry() const {
    return registryOwner_ ? *registryOwner_ : ProvidersManager::getSingletonInstance();
}

void AppsConfigurationView::awakeFromNib() {
    initialSubsetSpecified = false;
    alwaysBounceVertical = true;
    auto weak = base::weakSelf(this);
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ProvidersManager::UpdatedProvidersNotification, nullptr,
        [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->providersNotification(notification);
        }));
    registry().setDelegate(weak);
}

// An absent list means whatever the registry offers at each reload, while an empty one means no
// rows of that kind. The flag is set before the reload, and it also lets later notifications
// through.
void AppsConfigurationView::setupActiveProviders(std::optional<std::vector<std::string>> active,
                                                 std::optional<std::vector<base::Value>> passive,
                                                 std::shared_ptr<views::View> footer) {
    activeProviders = std::move(active);
    passiveProviders = std::move(passive);
    footerView = std::move(footer);
    initialSubsetSpecified = true;
    reloadProviders();
}

void AppsConfigurationView::reloadProviders() {
    // Iterates over a copy, since removing a view changes the list of subviews.
    for (const auto& view : std::vector<std::shared_ptr<views::View>>(subviews()))
        view->removeFromSuperview();
    stacked_.clear();
    ProvidersManager& providers = registry();
    const double width = bounds().width();
    // Until the registry has loaded, only the footer is shown and the indicator keeps running; a
    // later update notification brings the rows.
    if (providers.providersLoaded()) {
        const std::vector<std::string> active = activeProviders.value_or(providers.allActiveProviders());
        const std::vector<base::Value> passive = passiveProviders.value_or(providers.allPassiveProviders());
        // Strips are drawn only if both lists have entries: one goes above the on-device rows and
        // one between the two sections.
        const bool delimiters = addSectionDelimiters && !active.empty() && !passive.empty();
        auto delimiter = [&] {
            auto strip = views::View::create({0, 0, width, DelimiterHeight});
            strip->setBackgroundColor(gfx::Color::white());
            addSubview(strip);
            stacked_.push_back(strip);
        };
        if (delimiters) delimiter();
        const bool onboarded = isOnboardingDone();
        std::shared_ptr<AppsConfigurationActiveCellView> lastActive;
        for (const auto& id : active) {
            std::shared_ptr<AppsConfigurationActiveCellView> row;
            if (!onboarded && id == "photos")
                row = AppsConfigurationActivePhotoCellView::create(
                    {0, 0, width, AppsConfigurationActiveCellView::RowHeight});
            else
                row = AppsConfigurationActiveCellView::create(
                    {0, 0, width, AppsConfigurationActiveCellView::RowHeight});
            row->setupCell(providers, id);
            addSubview(row);
            stacked_.push_back(row);
            lastActive = row;
        }
        if (delimiters) {
            delimiter();
            // The strip already separates the sections, so the last on-device row drops its own
            // line.
            if (lastActive) lastActive->hideDelimiterLine(true);
        }
        for (const auto& id : passive) {
            auto type = providers.passiveProviderForId(id);
            // The on-device kinds are the switches above: no account of theirs is added here.
            if (!type || type->credentialType().intValue() == OnDeviceCredentialType) continue;
            auto row = AppsConfigurationPassiveCellView::create(
                {0, 0, width, AppsConfigurationPassiveCellView::RowHeight});
            row->setupCell(providers, id);
            addSubview(row);
            stacked_.push_back(row);
        }
        if (auto indicator = activityIndicator.lock()) indicator->stopAnimating();
    }
    // The footer was removed with the rows above, so it is added again on each reload; footerView
    // keeps it alive in between.
    if (footerView) {
        addSubview(footerView);
        stacked_.push_back(footerView);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void AppsConfigurationView::layoutSubviews() {
    views::ScrollView::layoutSubviews();
    const double width = bounds().width();
    double y = 0;
    for (const auto& view : stacked_) {
        auto* row = dynamic_cast<AppsConfigurationRow*>(view.get());
        // Rows are asked for their height each time, as it changes when they open; strips and the
        // footer keep the height they have. A strip of 25, a row of 75 and another strip put the
        // next view at y 125.
        const double height = row ? row->preferredHeight() : view->frame().height();
        view->setFrame({0, y, width, height});
        y += height;
    }
    setContentSize({width, y});
}

void AppsConfigurationView::providersNotification(const base::Notification& notification) {
    if (!initialSubsetSpecified) return;
    // The posters send their object as a shared text ("all", "active", "connectivity"), or none.
    auto object = notification.sender ? notification.senderAs<std::string>() : nullptr;
    // A change of an on-device switch leaves the rows in place and only reaches the host. A
    // notification without an object counts as a full update.
    if (!object || *object != ProvidersManager::ActiveObject) reloadProviders();
    if (auto delegate = configurationDelegate.lock()) delegate->providersUpdated();
}

// Adds up the rows on display, so providers outside the chosen subsets do not count. An on-device
// row adds at most 1, a web type one for each account: two switches on and a type with three
// accounts give 5.
std::int64_t AppsConfigurationView::enabledAppsCount() const {
    std::int64_t count = 0;
    for (const auto& view : stacked_) {
        if (auto* active = dynamic_cast<AppsConfigurationActiveCellView*>(view.get()))
            count += active->providerEnabled() ? 1 : 0;
        else if (auto* passive = dynamic_cast<AppsConfigurationPassiveCellView*>(view.get()))
            count += passive->enabledProviders();
    }
    return count;
}

// Expects `list` to have its final frame already, because that frame fixes the strip's place and
// the full height used below.
std::shared_ptr<PermissionDetectorView> AppsConfigurationView::placePermissionStrip(
    const std::shared_ptr<views::View>& container, const std::shared_ptr<views::View>& list) {
    const gfx::Rect listFrame = list->frame();
    auto strip = PermissionDetectorView::create({listFrame.x(), listFrame.y(), listFrame.width(), 0});
    strip->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    container->addSubview(strip);
    strip->installHeightConstraints(container, PermissionStripHeight);
    using A = views::LayoutAttribute;
    container->addConstraint(views::LayoutConstraint::create(list, A::Top, strip, A::Bottom));
    // The list's height is its original height minus the strip's. With a list of 600 and an open
    // strip of 64, the top moves down by 64 and the height becomes 536, so the bottom edge stays
    // put.
    container->addConstraint(
        views::LayoutConstraint::create(list, A::Height, strip, A::Height, -1, listFrame.height()));
    container->layoutIfNeeded();
    return strip;
}

void AppsConfigurationView::turnOffAllActiveProviders() {
    registry().turnOffAllActiveProviders();
}

std::shared_ptr<views::ViewController> AppsConfigurationView::getPresenterForProvidersManager(
    ProvidersManager&) {
    auto delegate = configurationDelegate.lock();
    return delegate ? delegate->getPresenterForAppsConfigurationView(*this) : nullptr;
}

}  // namespace murvel
