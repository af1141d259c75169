// The warning strip of the apps screens: open only while a switched-on on-device app lacks its permission
// (or the schedule's location service may not run), collapsed otherwise. Its button explains the problem in
// a hint box over the superview, with "Settings" (opens the application's page in the system settings) and
// "OK". The strip follows the application's becoming active, "UpdatedCredentials" and
// "UpdatedProvidersNotification", and checks again on every layout.
//
// The screen that places the strip gives it two height constraints in the container with
// installHeightConstraints(): the open height at priority 500 and `closeConstraint` (height 0), whose
// priority is 750 while there is no problem and 250 while there is one.
#pragma once

#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

class HintBoxView;

class PermissionDetectorView : public views::View {
public:
    static constexpr double OpenPriority = 250;
    static constexpr double ClosedPriority = 750;
    static constexpr const char* OpenSettingsURLString = "app-settings:";

    static std::shared_ptr<PermissionDetectorView> create(const gfx::Rect& frame);
    explicit PermissionDetectorView(const gfx::Rect& frame);

    // Builds the strip's content and starts following the notifications.
    void awakeFromNib();
    // Adds the strip's open height and its collapsing constraint to `container` (the strip's superview).
    void installHeightConstraints(const std::shared_ptr<views::View>& container, double openHeight);

    void layoutSubviews() override;
    // Opens or collapses the strip over 0.5 s when that changes; the superview lays itself out in the
    // animation.
    void updateViewVisibility();
    void pressedWarningButton();
    void applicationDidBecomeActiveNotification();

    bool isOpen() const { return open_; }
    // The explanation on screen, while it is shown.
    std::shared_ptr<HintBoxView> hintBox() const { return hintBox_.lock(); }

    std::weak_ptr<views::LayoutConstraint> closeConstraint;
    std::shared_ptr<views::ImageView> iconView;
    std::shared_ptr<views::Label> messageLabel;
    std::shared_ptr<views::Button> warningButton;

private:
    std::vector<base::ObserverToken> observers_;
    std::weak_ptr<HintBoxView> hintBox_;
    double openHeight_ = 56;
    bool open_ = false;
    bool known_ = false;  // whether open_ has been applied once
};

}  // namespace murvel
