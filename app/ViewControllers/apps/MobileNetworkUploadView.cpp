/*
 * Ties a switch to a stored preference and folds itself and its warning strip open or shut through
 * two height constraints. The visible flag and UploadSuspendedWarning::isDue() go into
 * updateViewAppearance, which writes the outcome as constraint priorities; warningShown,
 * preferredHeight and layoutSubviews then read the state back from those priorities. A flip of the
 * switch saves the preference, and a notification copies the stored value back to the switch.
 * Objects have to be made with create, because the other methods use the subviews and constraints
 * without null checks.
 */
#include "ViewControllers/apps/MobileNetworkUploadView.h"

#include "ViewControllers/shared/OnboardingProgress.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "ui/Theme.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Switch.h"

namespace murvel {

namespace {
constexpr double UploadSide = 20;
}

MobileNetworkUploadView::MobileNetworkUploadView(const gfx::Rect& frame) : views::View(frame) {}

std::shared_ptr<MobileNetworkUploadView> MobileNetworkUploadView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<MobileNetworkUploadView>(frame);
    view->setClipsToBounds(true);
    view->title_ = std::make_shared<views::Label>();
    view->title_->setFont(Theme::font(Theme::Regular, 15));
    view->title_->setTextColor(Theme::brand());
    view->title_->setText("Upload over mobile data");
    view->addSubview(view->title_);
    view->booleanSwitch = views::Switch::create({0, 0, 51, 31});
    view->booleanSwitch->onTintColor = Theme::color(ColorRole::switchOn);
    // The view owns the switch and the strip, and they own these handlers, so a strong pointer
    // here would keep the view alive for good.
    std::weak_ptr<MobileNetworkUploadView> weak = view;
    view->booleanSwitch->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->switchChanged();
        },
        views::ControlEvent::ValueChanged);
    view->addSubview(view->booleanSwitch);
    view->warningStrip =
        UploadWarningStrip::create("Uploads are paused while this device is on the mobile network.");
    view->warningStrip->onClose = [weak] {
        if (auto self = weak.lock()) self->closeWarningMessageButtonPressed();
    };
    view->addSubview(view->warningStrip);
    view->warningConstraint =
        views::LayoutConstraint::create(view->warningStrip, views::LayoutAttribute::Height, nullptr,
                                        views::LayoutAttribute::Height, 1, WarningHeight);
    view->hideViewConstraint = views::LayoutConstraint::create(view, views::LayoutAttribute::Height, nullptr,
                                                               views::LayoutAttribute::Height, 1, 0);
    // Has to come after the subviews and both constraints exist, since it sets their first state.
    view->awakeFromNib();
    return view;
}

MobileNetworkUploadView::~MobileNetworkUploadView() = default;

void MobileNetworkUploadView::awakeFromNib() {
    visible = false;
    // 900 is above the limit of 500 in preferredHeight, so the view starts collapsed; 250 on the
    // warning constraint means that the strip is closed.
    hideViewConstraint->setPriority(900);
    warningStrip->setShown(false);
    warningConstraint->setPriority(250);
    auto weak = base::weakSelf(this);
    observers_ = UploadSuspendedWarning::followChanges([weak] {
        if (auto self = weak.lock()) self->notificationReceived();
    });
    booleanSwitch->setOn(PreferencesManager::manager().booleanForKey(UploadSuspendedWarning::MobileDataKey),
                         false);
    updateViewAppearance();
}

void MobileNetworkUploadView::showView(bool show) {
    visible = show;
    updateViewAppearance();
}

bool MobileNetworkUploadView::warningShown() const {
    // An exact comparison with the value that updateViewAppearance writes for an open strip;
    // change both numbers together.
    return warningConstraint->priority() == 750;
}

// Collapsed (priority 900) gives 0. Open (priority 150) gives 52, or 52 + 64 = 116 with the
// warning strip.
double MobileNetworkUploadView::preferredHeight() const {
    if (hideViewConstraint->priority() > 500) return 0;
    return SwitchHeight + (warningShown() ? WarningHeight : 0);
}

void MobileNetworkUploadView::notificationReceived() {
    auto weak = base::weakSelf(this);
    // The views are touched on the main queue only after this hop, and the view may be gone by
    // then, hence the weak pointer.
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->booleanSwitch->setOn(
            PreferencesManager::manager().booleanForKey(UploadSuspendedWarning::MobileDataKey), false);
        self->updateViewAppearance();
    });
}

void MobileNetworkUploadView::updateViewAppearance() {
    // A due warning stays closed while the view itself is collapsed.
    const bool shown = UploadSuspendedWarning::isDue() && visible;
    views::View::animate(0.5, [this, shown] {
        warningStrip->setShown(shown);
        warningConstraint->setPriority(shown ? 750 : 250);
        hideViewConstraint->setPriority(visible ? 150 : 900);
        // The strip, the row and the list around it follow the new height.
        warningStrip->setFrame({0, SwitchHeight, bounds().width(), shown ? WarningHeight : 0});
        // There is no superview yet when create runs this, so only the view itself changes then.
        // Later the list is laid out inside the animation block, so that the rows move along with
        // the new height.
        if (auto row = superview()) {
            row->setNeedsLayout();
            if (auto list = row->superview()) {
                list->setNeedsLayout();
                list->layoutIfNeeded();
            }
        }
    });
}

void MobileNetworkUploadView::switchChanged() {
    base::Log::info("state %d", booleanSwitch->isOn() ? 1 : 0);
    const bool on = booleanSwitch->isOn();
    savePreference(on);
    // The source is reported as "onboarding" until onboarding is done, and as "apps" from then on.
    MurvelMixpanel::trackAccount("update",
                                 base::Dictionary{{"Mobile Upload", on ? "true" : "false"},
                                                  {"Source", isOnboardingDone() ? "apps" : "onboarding"}});
}

void MobileNetworkUploadView::savePreference(bool on) {
    PreferencesManager::manager().updatePreferences(
        {{UploadSuspendedWarning::MobileDataKey, on ? "true" : "false"}}, [](bool) {});
}

// Does not touch the strip itself; that closes at the next updateViewAppearance that finds the
// warning no longer due.
void MobileNetworkUploadView::closeWarningMessageButtonPressed() {
    UploadSuspendedWarning::suppress();
}

void MobileNetworkUploadView::layoutSubviews() {
    views::View::layoutSubviews();
    const double w = bounds().width();
    // With a width of 375 the title runs from x 70 to 295 and the switch starts at x 304, at y
    // 10.5 in the line of 52.
    title_->setFrame({UploadSide + 50, 0, w - UploadSide - 130, SwitchHeight});
    booleanSwitch->setFrame({w - UploadSide - 51, (SwitchHeight - 31) / 2, 51, 31});
    warningStrip->setFrame({0, SwitchHeight, w, warningShown() ? WarningHeight : 0});
}

}  // namespace murvel
