// The switch that lets record uploads use the mobile network (the preference "mobiledata"), with the
// upload-suspended warning strip under it. It sits in the photos row while onboarding is not done; the row
// shows it (`showView`) while photos are switched on, and it is collapsed otherwise. The switch always shows
// the stored preference after each notification; the warning follows the rule of UploadSuspendedWarning.
#pragma once

#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "views/View.h"

namespace views {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class Switch;
}  // namespace views

namespace murvel {

class UploadWarningStrip;

class MobileNetworkUploadView : public views::View {
public:
    static constexpr double SwitchHeight = 52;
    static constexpr double WarningHeight = 64;

    explicit MobileNetworkUploadView(const gfx::Rect& frame = {});
    static std::shared_ptr<MobileNetworkUploadView> create(const gfx::Rect& frame);
    ~MobileNetworkUploadView() override;
    void awakeFromNib();

    void showView(bool visible);
    void updateViewAppearance();
    void notificationReceived();
    void switchChanged();
    void closeWarningMessageButtonPressed();
    void savePreference(bool on);
    // The height the view wants now: 0 collapsed, the switch line, plus the warning strip while it is open.
    double preferredHeight() const;
    bool warningShown() const;
    void layoutSubviews() override;

    bool visible = false;
    std::shared_ptr<UploadWarningStrip> warningStrip;  // its message, close mark and warning sign
    std::shared_ptr<views::LayoutConstraint> warningConstraint;
    std::shared_ptr<views::LayoutConstraint> hideViewConstraint;
    std::shared_ptr<views::Switch> booleanSwitch;

private:
    std::shared_ptr<views::Label> title_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
