// The upload-suspended warning and the two side-menu badges about uploads and connected accounts.
//
// The warning is due while the person has not closed it for good ("UploadSuspendedWarningSupressed"), the
// network keeps an on-device provider from uploading (`networkWillPreventProvider`) and uploads over the
// mobile network are not allowed ("mobiledata"). The settings screen asks with its own pending "mobiledata".
//
// Both badges report to the burger badge with "UpdateBurgerBadgeNotification" ({"badgeName", "badgeCount"})
// and fade in or out over 0.5 s. They re-evaluate on the main queue whenever the application becomes active,
// the providers change ("UpdatedProvidersNotification"), and (the upload badge) when the credentials or the
// preferences change.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "views/ImageView.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class ProvidersManager;

class UploadSuspendedWarning {
public:
    static constexpr const char* SuppressedKey = "UploadSuspendedWarningSupressed";
    static constexpr const char* MobileDataKey = "mobiledata";

    // Whether the warning is due; `mobileData` replaces the stored preference when given.
    static bool isDue(std::optional<bool> mobileData = std::nullopt);
    // The person closed the warning: it stays away for good; everybody following the providers re-evaluates.
    static void suppress();
    // Observers of the application's activation, "UpdatedCredentials", "PreferencesChangedNotification" and
    // "UpdatedProvidersNotification"; each hands `update` to the main queue.
    static std::vector<base::ObserverToken> followChanges(std::function<void()> update,
                                                          bool credentials = true);
    // Answers `networkWillPreventProvider` in place of the connectivity service (the look-book, whose
    // in-process backend is always reachable); null goes back to the service.
    static void setNetworkSource(std::function<bool()> source);
};

// The strip that shows the warning: the warning sign, the message and a close mark whose tap runs `onClose`.
// Shown, its three parts are opaque; hidden, transparent (the host collapses the strip's height).
class UploadWarningStrip : public views::View {
public:
    static constexpr double Height = 64;
    static std::shared_ptr<UploadWarningStrip> create(std::string message);
    explicit UploadWarningStrip(const gfx::Rect& frame = {}) : views::View(frame) {}
    void setShown(bool shown);
    void layoutSubviews() override;

    std::shared_ptr<views::Label> messageLabel;
    std::shared_ptr<views::Label> closeMark;
    std::shared_ptr<views::ImageView> badge;
    std::shared_ptr<views::Button> closeButton;
    std::function<void()> onClose;
};

class MobileUploadPermissionBadge : public views::ImageView {
public:
    static constexpr const char* BadgeName = "MobileUploadPermissionBadge";
    static std::shared_ptr<MobileUploadPermissionBadge> create(const gfx::Rect& frame);
    explicit MobileUploadPermissionBadge(const gfx::Rect& frame);
    void awakeFromNib();
    void updateViewVisibility();

private:
    std::vector<base::ObserverToken> observers_;
};

class BackendProviderFailedBadge : public views::ImageView {
public:
    static constexpr const char* BadgeName = "BackendProviderFailedBadge";
    // `registry`: the provider registry asked (the shared one when null).
    static std::shared_ptr<BackendProviderFailedBadge> create(
        const gfx::Rect& frame, std::shared_ptr<ProvidersManager> registry = nullptr);
    explicit BackendProviderFailedBadge(const gfx::Rect& frame);
    void awakeFromNib();
    // Before the registry has loaded its lists, nothing happens (no post, no change).
    void updateViewVisibility();

    std::shared_ptr<ProvidersManager> providersManager;

private:
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
