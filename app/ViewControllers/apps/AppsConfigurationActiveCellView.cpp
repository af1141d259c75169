/*
 * Shows one provider with its icon, title, permission badge and switch, and grows to make room for
 * a note when one applies. build makes the views once; setupCell then ties the row to a provider
 * and must run before the switch has any effect. The switch passes its state to the registry, and
 * the registry's notification makes the row decide about the note again. The row's height lives in
 * heightConstraint, which preferredHeight reports. The photo row further down adds an upload
 * section below this and includes it in its height.
 */
#include "ViewControllers/apps/AppsConfigurationActiveCellView.h"

#include "Providers/ProvidersManager.h"
#include "ViewControllers/apps/MobileNetworkUploadView.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Switch.h"
#include "views/ViewController.h"

namespace murvel {

namespace {
constexpr double ActiveSide = 20;
}

AppsConfigurationActiveCellView::AppsConfigurationActiveCellView(const gfx::Rect& frame)
    : AppsConfigurationRow(frame) {}

AppsConfigurationActiveCellView::~AppsConfigurationActiveCellView() = default;

std::shared_ptr<AppsConfigurationActiveCellView> AppsConfigurationActiveCellView::create(
    const gfx::Rect& frame) {
    auto row = std::make_shared<AppsConfigurationActiveCellView>(frame);
    // Not done in the constructor: build takes shared and weak references to the row, which exist
    // only once a shared_ptr owns it.
    row->build();
    return row;
}

void AppsConfigurationActiveCellView::build() {
    iconView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    iconView->setContentMode(views::ContentMode::ScaleAspectFit);
    addSubview(iconView);
    titleLabel = std::make_shared<views::Label>();
    titleLabel->setFont(Theme::font(Theme::Semibold, 18));
    titleLabel->setTextColor(Theme::brand());
    addSubview(titleLabel);
    permissionBadge = PermissionDetectorBadge::create({0, 0, 22, 22});
    addSubview(permissionBadge);
    onOffSwitch = views::Switch::create({0, 0, 51, 31});
    onOffSwitch->onTintColor = Theme::color(ColorRole::switchOn);
    auto weak = base::weakSelf(this);
    onOffSwitch->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->switchChanged();
        },
        views::ControlEvent::ValueChanged);
    addSubview(onOffSwitch);
    noteLabel = std::make_shared<views::Label>();
    noteLabel->setFont(Theme::font(Theme::Regular, 11));
    noteLabel->setNumberOfLines(3);
    noteLabel->setHidden(true);
    addSubview(noteLabel);
    delimiterLineView = views::View::create();
    delimiterLineView->setBackgroundColor(Theme::color(ColorRole::listSeparator));
    addSubview(delimiterLineView);
    // Starts at the plain height. checkIfNoteShouldBeVisible changes the constant, and
    // preferredHeight reads it back.
    heightConstraint = views::LayoutConstraint::create(shared_from_this(), views::LayoutAttribute::Height,
                                                       nullptr, views::LayoutAttribute::Height, 1, RowHeight);
}

void AppsConfigurationActiveCellView::setupCell(ProvidersManager& registry, const std::string& id) {
    // Only the address is kept, so the registry has to outlive the row's use of it.
    providersManager = &registry;
    providerId = id;
    const ProvidersManager::ActiveProvider* row = registry.activeProviderForId(id);
    // For an id the registry does not know, icon, title and badge keep what they showed before;
    // the rest of the setup still runs.
    if (row) {
        iconView->setImage(gfx::Image::imageNamed(row->icon));
        titleLabel->setText(row->title);
        permissionBadge->setWatchProblems(static_cast<unsigned>(row->monitor));
    }
    setBackgroundColor(Theme::color(ColorRole::shadedRow));
    onOffSwitch->setOn(registry.isActiveProviderEnabled(id), false);
    delimiterLineView->setHidden(false);
    // Decided once right now, because the observer below hears only of later changes.
    checkIfNoteShouldBeVisible();
    auto weak = base::weakSelf(this);
    // Emptied first, so that a row set up again for another provider does not collect observers.
    observers_.clear();
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ProvidersManager::UpdatedProvidersNotification, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->checkIfNoteShouldBeVisible();
        }));
}

bool AppsConfigurationActiveCellView::providerEnabled() const {
    return providersManager && providersManager->isActiveProviderEnabled(providerId);
}

// Passes the new position to the registry, whose callback tells whether it was allowed. A refusal
// puts the switch back to off without animation. The callback holds the row weakly, since the
// answer may come after the row has gone.
void AppsConfigurationActiveCellView::switchChanged() {
    if (!providersManager) return;
    auto weak = base::weakSelf(this);
    providersManager->changeActiveProvider(providerId, onOffSwitch->isOn(), true, [weak](bool allowed) {
        auto self = weak.lock();
        if (self && !allowed) self->onOffSwitch->setOn(false, views::NotAnimated);
    });
    checkIfNoteShouldBeVisible();
}

void AppsConfigurationActiveCellView::checkIfNoteShouldBeVisible() {
    using Kind = ProvidersManager::ActiveKind;
    // The note belongs to the "locations" row alone. It shows while photos, calendars or contacts
    // are on and the locations permission is still undetermined: with only photos on it appears,
    // and once the permission is decided it goes.
    const bool show = providerId == "locations" &&
                      (ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Photos) ||
                       ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Calendars) ||
                       ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Contacts)) &&
                      ProvidersManager::isActiveProviderWithTypeUndetermined(Kind::Locations);
    heightConstraint->setConstant(show ? NoteRowHeight : RowHeight);
    if (show) {
        noteLabel->setText(LocationsNote);
        noteLabel->setTextColor(Theme::color(ColorRole::warning));
    }
    noteLabel->setHidden(!show);
    // A changed height moves the rows below as well, so the list has to lay itself out, not just
    // this row. A row that is not in a list yet has nobody to tell.
    if (auto list = superview()) list->setNeedsLayout();
}

bool AppsConfigurationActiveCellView::noteShown() const {
    return !noteLabel->isHidden();
}

// setupCell shows the line again, so hiding it has to come after the setup.
void AppsConfigurationActiveCellView::hideDelimiterLine(bool hide) {
    delimiterLineView->setHidden(hide);
}

double AppsConfigurationActiveCellView::preferredHeight() const {
    return heightConstraint->constant();
}

void AppsConfigurationActiveCellView::layoutSubviews() {
    AppsConfigurationRow::layoutSubviews();
    const double w = bounds().width();
    // The upper parts are placed by RowHeight and not by the row's real height, so they stay put
    // when the row grows.
    iconView->setFrame({ActiveSide, (RowHeight - 40) / 2, 40, 40});
    onOffSwitch->setFrame({w - ActiveSide - 51, (RowHeight - 31) / 2, 51, 31});
    // Placed from the right edge: for w = 390 the switch starts at 319, the badge runs from 287 to
    // 309, and the title from 76 to 280, just short of the badge.
    permissionBadge->setFrame({w - ActiveSide - 51 - 32, (RowHeight - 22) / 2, 22, 22});
    titleLabel->setFrame({ActiveSide + 56, 0, w - ActiveSide * 2 - 56 - 90, RowHeight});
    // Starts at 58 and ends 2 points above the bottom of the enlarged row.
    noteLabel->setFrame({ActiveSide, 58, w - 2 * ActiveSide, NoteRowHeight - 60});
    delimiterLineView->setFrame({0, bounds().height() - 1, w, 1});
}

// --- The photos row of onboarding ---

std::shared_ptr<AppsConfigurationActivePhotoCellView> AppsConfigurationActivePhotoCellView::create(
    const gfx::Rect& frame) {
    auto row = std::make_shared<AppsConfigurationActivePhotoCellView>(frame);
    row->build();
    // Made with no height; layoutSubviews gives it its real place and size.
    row->mobileNetworkUploadView = MobileNetworkUploadView::create({0, RowHeight, frame.width(), 0});
    row->addSubview(row->mobileNetworkUploadView);
    return row;
}

void AppsConfigurationActivePhotoCellView::setupCell(ProvidersManager& registry, const std::string& id) {
    AppsConfigurationActiveCellView::setupCell(registry, id);
    // Comes after the base setup, because providerEnabled reads the registry and the id stored
    // there.
    mobileNetworkUploadView->showView(providerEnabled());
}

void AppsConfigurationActivePhotoCellView::switchChanged() {
    AppsConfigurationActiveCellView::switchChanged();
    // Follows the switch rather than the registry, and reads it after the base call, so a refusal
    // that came back during that call is already seen as off.
    mobileNetworkUploadView->showView(onOffSwitch->isOn());
}

double AppsConfigurationActivePhotoCellView::preferredHeight() const {
    // Both parts vary: the base height with the note, the added one with the upload section.
    return AppsConfigurationActiveCellView::preferredHeight() + mobileNetworkUploadView->preferredHeight();
}

void AppsConfigurationActivePhotoCellView::layoutSubviews() {
    AppsConfigurationActiveCellView::layoutSubviews();
    // Starts where the base part ends, so it moves down by NoteRowHeight - RowHeight when the note
    // appears. The separator stays at the bottom edge of the whole row.
    mobileNetworkUploadView->setFrame({0, AppsConfigurationActiveCellView::preferredHeight(),
                                       bounds().width(), mobileNetworkUploadView->preferredHeight()});
}

}  // namespace murvel
