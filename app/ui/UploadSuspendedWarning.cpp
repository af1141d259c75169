/*
 * Decides whether the upload warning is due and drives the views that depend on it. Notifications
 * reach followChanges, which passes each one to the main queue, where a badge asks for the current
 * state again, posts its count to the burger badge and fades. The strip takes no part in this: its
 * host shows or hides it and supplies onClose. Suppression is stored in the user defaults, and the
 * network source is shared by the whole process.
 */
#include "ui/UploadSuspendedWarning.h"

#include "Providers/ProvidersManager.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "model/PreferencesManager.h"
#include "services/ConnectivityManager.h"
#include "ui/Theme.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr const char* BurgerBadgeNotification = "UpdateBurgerBadgeNotification";

// Posted at each evaluation, changed or not, so a receiver must treat the count as the current
// state (0 or 1) and not add it up.
void postBadge(const char* name, int count) {
    base::NotificationCenter::defaultCenter().post(
        BurgerBadgeNotification, nullptr, base::Dictionary{{"badgeName", name}, {"badgeCount", count}});
}

// The block holds the view by reference, so the view has to be alive whenever the block runs.
void fade(views::View& view, bool shown) {
    views::View::animate(0.5, [&view, shown] { view.setAlpha(shown ? 1 : 0); });
}

// A static inside the function is built on first use, so a source can be set at any time, even
// during start-up. An empty function means the connectivity service is asked.
std::function<bool()>& networkSource() {
    static std::function<bool()> source;
    return source;
}

}  // namespace

void UploadSuspendedWarning::setNetworkSource(std::function<bool()> source) {
    networkSource() = std::move(source);
}

bool UploadSuspendedWarning::isDue(std::optional<bool> mobileData) {
    if (base::UserDefaults::standard().boolForKey(SuppressedKey)) return false;
    const bool prevented =
        networkSource() ? networkSource()() : ConnectivityManager::manager().networkWillPreventProvider();
    if (!prevented) return false;
    // With the network preventing uploads, a pending value of false makes the warning due and true
    // does not. Without a pending value the stored preference decides.
    return !mobileData.value_or(PreferencesManager::manager().booleanForKey(MobileDataKey));
}

void UploadSuspendedWarning::suppress() {
    // Stored before the post, so observers that evaluate again already find the flag and hide
    // their warning.
    base::UserDefaults::standard().setBool(SuppressedKey, true);
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
}

// The caller keeps the returned tokens. As the update is queued and not run at once, it may come
// after its view is gone, so it should hold that view weakly, as both badges do.
std::vector<base::ObserverToken> UploadSuspendedWarning::followChanges(std::function<void()> update,
                                                                       bool credentials) {
    std::vector<base::ObserverToken> tokens;
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<const char*> names{views::AppNotification::DidBecomeActive,
                                   ProvidersManager::UpdatedProvidersNotification};
    if (credentials) {
        names.push_back(Session::UpdatedCredentialsNotification);
        names.push_back(PreferencesManager::ChangedNotification);
    }
    for (const char* name : names)
        tokens.push_back(center.addObserver(name, nullptr, [update](const base::Notification&) {
            base::DispatchQueue::main()->async(update);
        }));
    return tokens;
}

// --- The strip ---

std::shared_ptr<UploadWarningStrip> UploadWarningStrip::create(std::string message) {
    auto strip = std::make_shared<UploadWarningStrip>();
    // The children have fixed heights, so clipping is what hides them once the host collapses the
    // strip.
    strip->setClipsToBounds(true);
    strip->setBackgroundColor(Theme::color(ColorRole::warningBackground));
    strip->badge = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_note_small"));
    strip->badge->setContentMode(views::ContentMode::ScaleAspectFit);
    strip->addSubview(strip->badge);
    strip->messageLabel = std::make_shared<views::Label>();
    strip->messageLabel->setFont(Theme::detail());
    strip->messageLabel->setTextColor(Theme::color(ColorRole::warning));
    strip->messageLabel->setNumberOfLines(3);
    strip->messageLabel->setText(std::move(message));
    strip->addSubview(strip->messageLabel);
    strip->closeMark = std::make_shared<views::Label>();
    strip->closeMark->setFont(Theme::font(Theme::Semibold, 16));
    strip->closeMark->setTextColor(Theme::color(ColorRole::warning));
    strip->closeMark->setTextAlignment(gfx::TextAlignment::center);
    strip->closeMark->setText("\u2715");
    strip->addSubview(strip->closeMark);
    strip->closeButton = views::Button::create();
    // The strip owns the button and the button owns this handler; a strong pointer here would
    // close the circle and keep the strip alive for good.
    std::weak_ptr<UploadWarningStrip> weak = strip;
    strip->closeButton->addTarget(
        [weak](views::Control&) {
            auto self = weak.lock();
            if (self && self->onClose) self->onClose();
        },
        views::ControlEvent::TouchUpInside);
    // Added last, so it lies above the close mark and receives the taps meant for it.
    strip->addSubview(strip->closeButton);
    return strip;
}

void UploadWarningStrip::setShown(bool shown) {
    for (views::View* part :
         {static_cast<views::View*>(closeMark.get()), static_cast<views::View*>(messageLabel.get()),
          static_cast<views::View*>(badge.get())})
        part->setAlpha(shown ? 1 : 0);
}

// At a width of 320 the message runs from 50 to 260 and the close mark from 270 to 300. The button
// covers 260 to 320, a wider target than the mark that does not overlap the message.
void UploadWarningStrip::layoutSubviews() {
    views::View::layoutSubviews();
    constexpr double side = 20;
    const double w = bounds().width();
    badge->setFrame({side, 14, 20, 20});
    messageLabel->setFrame({side + 30, 6, w - 2 * side - 70, Height - 12});
    closeMark->setFrame({w - side - 30, 0, 30, Height});
    closeButton->setFrame({w - 60, 0, 60, Height});
}

// --- The mobile-upload badge ---

std::shared_ptr<MobileUploadPermissionBadge> MobileUploadPermissionBadge::create(const gfx::Rect& frame) {
    auto badge = std::make_shared<MobileUploadPermissionBadge>(frame);
    // Runs after make_shared because no shared pointer owns the object during its constructor, and
    // the observers need a weak pointer to it.
    badge->awakeFromNib();
    return badge;
}

MobileUploadPermissionBadge::MobileUploadPermissionBadge(const gfx::Rect& frame)
    : views::ImageView(gfx::Image::imageNamed("account_note_small")) {
    setFrame(frame);
    setContentMode(views::ContentMode::ScaleAspectFit);
    setAlpha(0);
}

void MobileUploadPermissionBadge::awakeFromNib() {
    setUserInteractionEnabled(false);
    auto weak = base::weakSelf(this);
    observers_ = UploadSuspendedWarning::followChanges([weak] {
        if (auto self = weak.lock()) self->updateViewVisibility();
    });
    // The observers report later changes only, so the present state is evaluated once here.
    updateViewVisibility();
}

void MobileUploadPermissionBadge::updateViewVisibility() {
    const bool due = UploadSuspendedWarning::isDue();
    postBadge(BadgeName, due ? 1 : 0);
    fade(*this, due);
}

// --- The failed-account badge ---

std::shared_ptr<BackendProviderFailedBadge> BackendProviderFailedBadge::create(
    const gfx::Rect& frame, std::shared_ptr<ProvidersManager> registry) {
    auto badge = std::make_shared<BackendProviderFailedBadge>(frame);
    // Set before awakeFromNib, which already asks the registry in its first evaluation.
    badge->providersManager = std::move(registry);
    badge->awakeFromNib();
    return badge;
}

BackendProviderFailedBadge::BackendProviderFailedBadge(const gfx::Rect& frame)
    : views::ImageView(gfx::Image::imageNamed("account_note_small")) {
    setFrame(frame);
    setContentMode(views::ContentMode::ScaleAspectFit);
}

void BackendProviderFailedBadge::awakeFromNib() {
    setUserInteractionEnabled(false);
    // The first evaluation may return before it touches the alpha, so the badge has to start out
    // hidden.
    setAlpha(0);
    auto weak = base::weakSelf(this);
    observers_ = UploadSuspendedWarning::followChanges(
        [weak] {
            if (auto self = weak.lock()) self->updateViewVisibility();
        },
        false);
    updateViewVisibility();
}

void BackendProviderFailedBadge::updateViewVisibility() {
    ProvidersManager& registry =
        providersManager ? *providersManager : ProvidersManager::getSingletonInstance();
    // The badge keeps its last state; the next followed notification evaluates it again.
    if (!registry.providersLoaded()) return;
    const bool failed = registry.anyFailedProvider();
    postBadge(BadgeName, failed ? 1 : 0);
    fade(*this, failed);
}

}  // namespace murvel
