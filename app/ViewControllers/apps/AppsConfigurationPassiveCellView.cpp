/*
 * Shows one provider type as a fixed header with account lines below it. setupCell() fills the row
 * from the registry, and after that each line's height lives in the constant of its height
 * constraint: changeAccountLine() writes it, preferredHeight() and layoutSubviews() add it up.
 * Opening or closing rewrites those constants and then lays out the list, because the list gives
 * the row its frame. Add and delete taps only call the registry, so the lines here stay as they
 * are until a row is set up again. build() has to run before setupCell(), so rows are made with
 * create().
 */
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"

#include "ViewControllers/apps/ProvidersViewController.h"

#include <numbers>

#include "Providers/ProvidersManager.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/ObjectStorageImageView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"

namespace murvel {

namespace {
// Margin kept at the left of the header icon and at the right of the buttons.
constexpr double PassiveSide = 20;
// Text of the header and of the lines starts at the same x: 20 of margin, the 40 wide icon and a
// gap of 16 make 76.
constexpr double LineIndent = 76;
}  // namespace

// --- One account line ---

std::shared_ptr<AppsConfigurationPassiveCellButtonView> AppsConfigurationPassiveCellButtonView::create() {
    auto line = std::make_shared<AppsConfigurationPassiveCellButtonView>();
    line->setClipsToBounds(true);
    line->iconView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    line->iconView->setContentMode(views::ContentMode::ScaleAspectFit);
    line->addSubview(line->iconView);
    line->failedBadge = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_note_small"));
    line->failedBadge->setContentMode(views::ContentMode::ScaleAspectFit);
    line->addSubview(line->failedBadge);
    line->titleLabel = std::make_shared<views::Label>();
    line->titleLabel->setFont(Theme::font(Theme::Regular, 15));
    line->titleLabel->setTextColor(Theme::brand().withAlpha(0.8));
    line->addSubview(line->titleLabel);
    line->delimiterView = views::View::create();
    line->delimiterView->setBackgroundColor(Theme::color(ColorRole::listSeparator));
    line->addSubview(line->delimiterView);
    line->button = views::Button::create();
    line->addSubview(line->button);
    // The constant is the line's height as the row sees it: it is summed for the row's height and
    // used for the line's frame. It starts at 25 and is set again when the line joins a row.
    line->heightConstraint = views::LayoutConstraint::create(line, views::LayoutAttribute::Height, nullptr,
                                                             views::LayoutAttribute::Height, 1, ClosedHeight);
    return line;
}

void AppsConfigurationPassiveCellButtonView::layoutSubviews() {
    views::View::layoutSubviews();
    const double w = bounds().width(), h = heightConstraint->constant();
    // A collapsed line has height 0, yet its contents are laid out as if it were 25 high, which
    // puts the icon at y 0.5 instead of -12. Clipping to bounds keeps them out of sight. An open
    // line of 45 puts the icon at 10.5.
    const double lineHeight = std::max(h, ClosedHeight);
    delimiterView->setFrame({LineIndent, 0, w - LineIndent, 1});
    iconView->setFrame({w - PassiveSide - 24, (lineHeight - 24) / 2, 24, 24});
    // The tap area is wider than the 24 point icon and runs to the row's right edge: at a width of
    // 320 it covers 256 to 320, the icon 276 to 300.
    button->setFrame({w - PassiveSide - 44, 0, 44 + PassiveSide, lineHeight});
    failedBadge->setFrame({LineIndent - 24, (lineHeight - 16) / 2, 16, 16});
    titleLabel->setFrame({LineIndent, 0, w - LineIndent - PassiveSide - 40, lineHeight});
}

// --- The type's row ---

AppsConfigurationPassiveCellView::AppsConfigurationPassiveCellView(const gfx::Rect& frame)
    : AppsConfigurationRow(frame) {}

std::shared_ptr<AppsConfigurationPassiveCellView> AppsConfigurationPassiveCellView::create(
    const gfx::Rect& frame) {
    // Construction takes two steps because build() needs a weak pointer to the row, which requires
    // the owning shared_ptr to exist already.
    auto row = std::make_shared<AppsConfigurationPassiveCellView>(frame);
    row->build();
    return row;
}

void AppsConfigurationPassiveCellView::build() {
    // The row owns the buttons and the buttons own these handlers, so a strong pointer in a
    // handler would keep the row alive for good.
    auto weak = base::weakSelf(this);
    iconView = std::make_shared<ObjectStorageImageView>(std::shared_ptr<gfx::Image>());
    iconView->setContentMode(views::ContentMode::ScaleAspectFill);
    iconView->setClipsToBounds(true);
    iconView->layer()->setCornerRadius(8);
    addSubview(iconView);
    titleLabel = std::make_shared<views::Label>();
    titleLabel->setFont(Theme::font(Theme::Semibold, 18));
    titleLabel->setTextColor(Theme::brand());
    addSubview(titleLabel);
    // This button spans the whole header and is added before the arrow and the add button, so that
    // both lie above it.
    openCloseButton = views::Button::create();
    openCloseButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->openCloseButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(openCloseButton);
    openCloseArrowImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("Path 299"));
    openCloseArrowImageView->setContentMode(views::ContentMode::ScaleAspectFit);
    // The arrow lies on top of the open/close button, so it must let taps through to it.
    openCloseArrowImageView->setUserInteractionEnabled(false);
    addSubview(openCloseArrowImageView);
    addButton = views::Button::create();
    addButton->setImage(gfx::Image::imageNamed("add_new_appaccount"), views::ControlState::Normal);
    addButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->addButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(addButton);
    providerContainer = views::View::create();
    addSubview(providerContainer);
    // Added after the container so that it covers the account names while the row is closed.
    // layoutSubviews() hides it when the row opens, otherwise it would take the taps meant for the
    // lines' own buttons.
    accountsButton_ = views::Button::create();
    accountsButton_->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->accountsPressed();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(accountsButton_);
    unavailableLabel_ = std::make_shared<views::Label>();
    unavailableLabel_->setFont(Theme::caption());
    unavailableLabel_->setTextColor(Theme::brand().withAlpha(0.6));
    unavailableLabel_->setText(UnavailableText);
    unavailableLabel_->setHidden(true);
    addSubview(unavailableLabel_);
    bottomLine_ = views::View::create();
    bottomLine_->setBackgroundColor(Theme::color(ColorRole::listSeparator));
    addSubview(bottomLine_);
}

void AppsConfigurationPassiveCellView::setupCell(ProvidersManager& registry, const base::Value& type) {
    // Only a plain pointer is kept, so the registry has to outlive the row's use of it.
    providersManager = &registry;
    providerId = type;
    // A row may be set up more than once; lines of the previous setup leave both the view tree and
    // the vector, or they would be counted in the height again.
    for (const auto& line : lines_) line->removeFromSuperview();
    lines_.clear();
    unavailable_ = false;
    if (auto providerType = registry.passiveProviderForId(type)) {
        const std::string name = providerType->displayName().value_or("");
        titleLabel->setText(name);
        // The row's picture buttons are named for accessibility by what they do to which service.
        addButton->setAccessibilityIdentifier(name + ": add an account");
        openCloseButton->setAccessibilityIdentifier(name + ": show the accounts");
        accountsButton_->setAccessibilityIdentifier(name + ": the accounts screen");
        unavailable_ = ProvidersManager::missingClientId(*providerType).has_value();
        // A bundled picture wins over a URL, and a URL over the image in the record. The two cases
        // that set an image directly clear the URL first, so that the view does not keep the
        // address of an earlier setup.
        if (auto picture = providerType->bundledImage()) {
            iconView->setImageUrl(std::nullopt, std::nullopt);
            iconView->setImage(picture);
        } else if (providerType->imageURL()) {
            iconView->setImageUrl(providerType->imageURL(), providerType->imageDigest());
        } else {
            // The type carries its icon in the record itself.
            iconView->setImageUrl(std::nullopt, std::nullopt);
            iconView->setImage(providerType->image());
        }
        setBackgroundColor(Theme::color(ColorRole::shadedRow));
        for (const auto& account : registry.userProviders()) {
            // The registry keeps the accounts of all types in one list, so those of other types
            // are skipped here.
            if (account->providerType().intValue() != type.intValue()) continue;
            createAccountLine(account->displayName().value_or(""), account->identity().intValue(),
                              AccountLine, account->hasFailed());
        }
    } else {
        // With an unknown type the row gets no lines and shows the add button, but a press does
        // nothing, because addButtonPressed() looks the type up again and finds none.
        base::Log::error("ERROR: No provider available for user configured provider ID %d",
                         static_cast<int>(type.intValue()));
    }
    isOpen = false;
    const bool hasAccounts = !lines_.empty();
    // The add line exists only below at least one account, so an empty lines_ also means that the
    // type has no accounts. Its identity of 0 is never read, since the add handler ignores the
    // tag. Without accounts the header's add button takes its place.
    if (hasAccounts) {
        createAccountLine(AddLineText, 0, AddLine, NotFailed);
        openCloseArrowImageView->setTransform(gfx::AffineTransform::identity());
        openCloseArrowImageView->setAlpha(1);
        addButton->setAlpha(0);
    } else {
        openCloseArrowImageView->setAlpha(0);
        addButton->setAlpha(1);
    }
    openCloseButton->setHidden(!hasAccounts);
    titleLabel->setAlpha(unavailable_ ? 0.5 : 1);
    iconView->setAlpha(unavailable_ ? 0.5 : 1);
    // This must follow the choice above, which sets the alpha to 1 for a type without accounts.
    // With accounts the button stays at 0.
    if (unavailable_ && !hasAccounts) addButton->setAlpha(0.3);
    unavailableLabel_->setHidden(!unavailable_);
    addButton->setHidden(false);
    openCloseArrowImageView->setHidden(false);
    setNeedsLayout();
}

void AppsConfigurationPassiveCellView::createAccountLine(const std::string& text, std::int64_t identity,
                                                         bool add, bool failed) {
    auto line = AppsConfigurationPassiveCellButtonView::create();
    line->titleLabel->setText(text);
    // The account's identity travels in the button's tag, and deleteButtonPressed() turns it back
    // into the id to remove.
    line->button->setTag(static_cast<int>(identity));
    line->button->setAccessibilityIdentifier(add ? text : "Remove " + text);
    line->addType = add;
    line->failedBadge->setAlpha(failed ? 1 : 0);
    line->iconView->setImage(gfx::Image::imageNamed(add ? "add_new_appaccount" : "delete_appaccount"));
    auto weak = base::weakSelf(this);
    line->button->addTarget(
        [weak, add](views::Control& sender) {
            auto self = weak.lock();
            if (!self) return;
            if (add)
                self->addButtonPressed();
            else
                self->deleteButtonPressed(static_cast<views::Button&>(sender));
        },
        views::ControlEvent::TouchUpInside);
    providerContainer->addSubview(line);
    lines_.push_back(line);
    // Comes after addType is set, because the closed height depends on it.
    changeAccountLine(*line, isOpen);
}

// Applies the open or closed look to one line. Closed, an account line keeps its name at height 25
// while the add line shrinks to 0; open, both are 45. Two accounts and the add line thus take 25 +
// 25 + 0 = 50 closed and 3 * 45 = 135 open. The failure badge is left alone, so it shows in both
// states.
void AppsConfigurationPassiveCellView::changeAccountLine(AppsConfigurationPassiveCellButtonView& line,
                                                         bool open) {
    const double alpha = open ? 1 : 0;
    line.iconView->setAlpha(alpha);
    line.delimiterView->setAlpha(alpha);
    line.button->setAlpha(alpha);
    line.titleLabel->setAlpha(open || !line.addType ? 1 : 0);
    line.heightConstraint->setConstant(open           ? AppsConfigurationPassiveCellButtonView::OpenHeight
                                       : line.addType ? 0
                                                      : AppsConfigurationPassiveCellButtonView::ClosedHeight);
    line.setNeedsLayout();
}

void AppsConfigurationPassiveCellView::openCloseButtonPressed() {
    isOpen = !isOpen;
    // The layout passes are forced inside the block so that the new frames are part of the
    // animation rather than applied in a later pass.
    views::View::animate(0.3, [this] {
        for (const auto& line : lines_) changeAccountLine(*line, isOpen);
        // The chevron points down while the accounts' lines can be opened, up while they can be closed.
        openCloseArrowImageView->setTransform(isOpen ? gfx::AffineTransform::makeRotation(-std::numbers::pi)
                                                     : gfx::AffineTransform::identity());
        setNeedsLayout();
        layoutIfNeeded();
        // The list reads preferredHeight() again here, which resizes this row and moves the rows
        // below it.
        if (auto list = superview()) {
            list->setNeedsLayout();
            list->layoutIfNeeded();
        }
    });
}

void AppsConfigurationPassiveCellView::addButtonPressed() {
    if (!providersManager) return;
    if (auto type = providersManager->passiveProviderForId(providerId))
        providersManager->addCredentialsForProviderType(*type);
}

void AppsConfigurationPassiveCellView::deleteButtonPressed(views::Button& sender) {
    if (!providersManager) return;
    providersManager->removeCredentialsWithId(base::Value(static_cast<std::int64_t>(sender.tag())));
}

void AppsConfigurationPassiveCellView::accountsPressed() {
    // While the row is open, its lines have their own buttons and this tap has no meaning.
    if (!providersManager || isOpen) return;
    auto type = providersManager->passiveProviderForId(providerId);
    auto presenter = providersManager->presenter();
    if (!type || !presenter) return;
    // The lock yields a shared pointer to the registry, or null if no shared_ptr owns it.
    ConnectProvidersViewController::showAccounts(*presenter, providersManager->weak_from_this().lock(), type);
}

// Counts the accounts in the registry at the time of the call rather than the lines, so the add
// line is not included and failed accounts are.
std::int64_t AppsConfigurationPassiveCellView::enabledProviders() const {
    if (!providersManager) return 0;
    std::int64_t count = 0;
    for (const auto& account : providersManager->userProviders())
        if (account->providerType().intValue() == providerId.intValue()) ++count;
    return count;
}

// Header plus lines, with 10 of space below them if there are any. Two accounts give 65 + 50 + 10
// = 125 closed and 65 + 135 + 10 = 210 open; a row without lines gets the minimum of 75.
double AppsConfigurationPassiveCellView::preferredHeight() const {
    double lines = 0;
    for (const auto& line : lines_) lines += line->heightConstraint->constant();
    return std::max(RowHeight, HeaderHeight + lines + (lines > 0 ? 10 : 0));
}

void AppsConfigurationPassiveCellView::layoutSubviews() {
    AppsConfigurationRow::layoutSubviews();
    const double w = bounds().width();
    iconView->setFrame({PassiveSide, (HeaderHeight - 40) / 2 + 5, 40, 40});
    // Moves the title up to make room for the caption below it: its centre goes from y 35 to 26,
    // and the caption starts at 42.5.
    const double titleShift = unavailable_ ? 9 : 0;
    titleLabel->setFrame({LineIndent, 5 - titleShift, w - LineIndent - 80, HeaderHeight - 5});
    unavailableLabel_->setFrame({LineIndent, HeaderHeight / 2 + 10, w - LineIndent - 80, 16});
    addButton->setFrame({w - PassiveSide - 44, 5 + (HeaderHeight - 5 - 44) / 2, 44, 44});
    openCloseButton->setFrame({0, 0, w, HeaderHeight});
    // Bounds and centre are set instead of the frame because the arrow is rotated while the row is
    // open. Its centre, w - 42 across and 35 down, is also that of the add button; setupCell()
    // makes just one of the two visible.
    openCloseArrowImageView->setBounds({0, 0, 16, 16});
    openCloseArrowImageView->setCenter({w - PassiveSide - 22, 5 + (HeaderHeight - 5) / 2});
    double y = 0;
    for (const auto& line : lines_) {
        const double h = line->heightConstraint->constant();
        line->setFrame({0, y, w, h});
        y += h;
    }
    // The container is exactly as high as its lines together, so it is empty for a type without
    // accounts.
    providerContainer->setFrame({0, HeaderHeight, w, y});
    accountsButton_->setFrame(providerContainer->frame());
    accountsButton_->setHidden(isOpen || lines_.empty());
    bottomLine_->setFrame({0, bounds().height() - 1, w, 1});
}

}  // namespace murvel
