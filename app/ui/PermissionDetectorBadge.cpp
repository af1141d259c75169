/*
 * Keeps the icon's opacity in step with the permission problems of its watched set. The
 * constructor leaves the badge transparent and following nothing; awakeFromNib, which create()
 * calls, subscribes and makes the first check. From then on notifications and new watched sets
 * both lead to updateViewVisibility.
 */
#include "ui/PermissionDetectorBadge.h"

#include "Providers/PermissionDetector.h"
#include "Providers/ProvidersManager.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "views/AppNotification.h"

namespace murvel {

std::vector<base::ObserverToken> PermissionDetectorBadge::followPermissionChanges(
    std::function<void()> update) {
    std::vector<base::ObserverToken> tokens;
    auto& center = base::NotificationCenter::defaultCenter();
    for (const char* name : {views::AppNotification::DidBecomeActive, Session::UpdatedCredentialsNotification,
                             ProvidersManager::UpdatedProvidersNotification})
        tokens.push_back(center.addObserver(name, nullptr, [update](const base::Notification&) {
            // Queued rather than called directly, so the update runs on the main queue whichever
            // thread posted the notification, and after this observer has returned.
            base::DispatchQueue::main()->async(update);
        }));
    return tokens;
}

std::shared_ptr<PermissionDetectorBadge> PermissionDetectorBadge::create(const gfx::Rect& frame) {
    // The badge needs a shared owner before awakeFromNib, which takes a weak reference to itself;
    // the constructor could not do that.
    auto badge = std::make_shared<PermissionDetectorBadge>(frame);
    badge->awakeFromNib();
    return badge;
}

PermissionDetectorBadge::PermissionDetectorBadge(const gfx::Rect& frame)
    : views::ImageView(gfx::Image::imageNamed("account_note_small")) {
    setFrame(frame);
    setContentMode(views::ContentMode::ScaleAspectFit);
    setUserInteractionEnabled(false);
    setAlpha(0);
}

void PermissionDetectorBadge::awakeFromNib() {
    auto weak = base::weakSelf(this);
    // Held weakly so that the callback does not keep the badge alive; an update still queued when
    // the badge is gone does nothing.
    observers_ = followPermissionChanges([weak] {
        if (auto self = weak.lock()) self->applicationDidBecomeActiveNotification();
    });
    updateViewVisibility();
}

void PermissionDetectorBadge::setWatchProblems(unsigned problems) {
    watchProblems_ = problems;
    updateViewVisibility();
}

void PermissionDetectorBadge::applicationDidBecomeActiveNotification() {
    updateViewVisibility();
}

void PermissionDetectorBadge::updateViewVisibility() {
    const bool shows = PermissionDetector::postBadge(watchProblems_);
    views::View::animate(0.5, [this, shows] { setAlpha(shows ? 1 : 0); });
}

}  // namespace murvel
