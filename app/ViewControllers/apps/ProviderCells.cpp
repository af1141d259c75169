/*
 * Fills reusable table rows for provider types, on-device providers and accounts. The constructors
 * create the subviews once, the setters rewrite their content when a cell is given new data, and
 * layoutSubviews places them by the size of the content view. Because cells are reused, a setter
 * has to overwrite what the former row left behind. ProviderTypeCell also gets changes later, from
 * an observed selection and an image request, so it cancels the old subscription and checks its
 * current type before it takes an image.
 */
#include "ViewControllers/apps/ProviderCells.h"

#include <algorithm>

#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Switch.h"

namespace murvel {

namespace {

std::shared_ptr<views::Label> providerCellLabel(const char* font, double size, double alpha = 1) {
    auto label = std::make_shared<views::Label>();
    label->setFont(gfx::Font(font, size));
    label->setTextColor(Theme::brand().withAlpha(alpha));
    return label;
}

std::shared_ptr<views::ImageView> providerCellImage() {
    auto image = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    image->setContentMode(views::ContentMode::ScaleAspectFit);
    return image;
}

}  // namespace

// --- A provider type with its accounts ---

ProviderTypeCell::ProviderTypeCell(bool withConnectedView)
    : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    iconView = providerCellImage();
    contentView()->addSubview(iconView);
    nameView = providerCellLabel(Theme::fontName(Theme::Semibold), 17);
    contentView()->addSubview(nameView);
    descriptionView = providerCellLabel(Theme::fontName(Theme::Regular), 13, 0.6);
    contentView()->addSubview(descriptionView);
    countView = providerCellLabel(Theme::fontName(Theme::Regular), 13, 0.6);
    contentView()->addSubview(countView);
    // Without this flag connectedView stays null, and that null is what setProviderType and
    // layoutSubviews test to choose between the cell's own mark and the checkmark accessory.
    if (withConnectedView) {
        connectedView = providerCellImage();
        contentView()->addSubview(connectedView);
    }
    editView = providerCellLabel(Theme::fontName(Theme::Regular), 15, 0.5);
    editView->setText("Edit");
    contentView()->addSubview(editView);
    accountsView = providerCellLabel(Theme::fontName(Theme::Regular), 14, 0.7);
    // Zero lifts the line limit, which is needed because the account names are shown one below the
    // other.
    accountsView->setNumberOfLines(0);
    contentView()->addSubview(accountsView);
}

ProviderTypeCell::~ProviderTypeCell() {
    // The provider type may outlive the cell, so the observation is ended here.
    selection_.cancel();
}

void ProviderTypeCell::followSelection() {
    // Dropping the old subscription first keeps a reused cell from reacting to its former type;
    // with no new type it stays cancelled.
    selection_.cancel();
    if (!providerType) return;
    auto weak = base::weakSelf(this);
    // Weak, because the type would otherwise be kept alive by a handler that it holds itself.
    std::weak_ptr<ProviderType> type = providerType;
    selection_ = providerType->observe("selected", [weak, type] {
        auto self = weak.lock();
        auto shown = type.lock();
        if (!self || !shown) return;
        self->setAccessoryType(shown->isSelected() ? views::TableViewCellAccessoryType::Checkmark
                                                   : views::TableViewCellAccessoryType::None);
    });
}

// An account belongs to this cell when both ids are numbers and equal; null accounts are skipped.
// For type 3 and accounts of types 3, 5 and 3 the result is the first and third name. An account
// without a display name adds an empty text, so it still counts as connected. A result that is
// present therefore has at least one entry, and callers can use its presence as "has accounts".
std::optional<std::vector<std::string>> ProviderTypeCell::accountsForProviders(
    const std::vector<UserProviderPtr>& providers) const {
    std::vector<std::string> names;
    if (!providerType) return std::nullopt;
    const base::Value identity = providerType->identity();
    for (const auto& account : providers)
        if (account && account->providerType().isNumber() && identity.isNumber() &&
            account->providerType().intValue() == identity.intValue())
            names.push_back(account->displayName().value_or(""));
    if (names.empty()) return std::nullopt;
    return names;
}

void ProviderTypeCell::setProviderType(const ProviderTypePtr& type,
                                       const std::vector<UserProviderPtr>& providers) {
    nameView->setAlpha(1);
    iconView->setAlpha(1);
    editView->setHidden(false);
    // Set before followSelection, accountsForProviders and the image completion, all of which read
    // this member.
    providerType = type;
    followSelection();
    // Clears the icon of the former row, which would otherwise stay until the new image arrives,
    // or for good when type is null.
    iconView->setImage(nullptr);
    nameView->setText(type ? type->displayName().value_or("") : "");
    if (type) {
        auto weak = base::weakSelf(this);
        type->requestProviderImageWithCompletion([weak, type](std::shared_ptr<gfx::Image> image, DentPtr) {
            auto self = weak.lock();
            // The image may arrive after the cell has been given another type; comparing the
            // pointers drops it in that case.
            if (self && self->providerType == type) self->iconView->setImage(std::move(image));
        });
    }
    const auto names = accountsForProviders(providers);
    if (connectedView) {
        connectedView->setImage(names ? gfx::Image::imageNamed("CheckIcon") : nullptr);
        // Highlighted while the type has accounts.
        editView->setTextColor(names ? Theme::color(ColorRole::link) : Theme::brand().withAlpha(0.5));
    } else {
        // Either reason is enough: a type with an account gets the checkmark even when it is not
        // selected, and so does a selected type without accounts.
        const bool marked = names || (type && type->isSelected());
        setAccessoryType(marked ? views::TableViewCellAccessoryType::Checkmark
                                : views::TableViewCellAccessoryType::None);
    }
    // The line break goes in front of a name once there is text before it, so "a" and "b" give
    // "a\nb" with no break at the end. layoutSubviews counts these breaks.
    std::string joined;
    if (names)
        for (const auto& name : *names) joined += (joined.empty() ? "" : "\n") + name;
    accountsView->setText(joined);
    // The height of the account list depends on the text just set, so the frames have to be worked
    // out again.
    setNeedsLayout();
}

void ProviderTypeCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    iconView->setFrame({16, 12, 36, 36});
    nameView->setFrame({64, 10, w - 150, 22});
    // One more line than there are breaks: two accounts have one break, so two lines and a height
    // of 36. Empty text is handled apart, as the same sum would give it one line.
    const auto lines = accountsView->text().empty()
                           ? 0
                           : std::count(accountsView->text().begin(), accountsView->text().end(), '\n') + 1;
    accountsView->setFrame({64, 34, w - 150, 18.0 * static_cast<double>(lines)});
    // At a width of 375 the mark covers x 295 to 319 and the edit label x 325 to 365, both clear
    // of the name, which ends at 289.
    if (connectedView) connectedView->setFrame({w - 80, 18, 24, 24});
    editView->setFrame({w - 50, 18, 40, 24});
}

// --- An on-device provider ---

ActiveProviderTypeCell::ActiveProviderTypeCell()
    : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    iconImageView = providerCellImage();
    contentView()->addSubview(iconImageView);
    warningIconView = PermissionDetectorBadge::create({0, 0, 22, 22});
    contentView()->addSubview(warningIconView);
    titleLabel = providerCellLabel(Theme::fontName(Theme::Semibold), 17);
    contentView()->addSubview(titleLabel);
    activeSwitch = views::Switch::create({0, 0, 51, 31});
    activeSwitch->onTintColor = Theme::color(ColorRole::switchOn);
    contentView()->addSubview(activeSwitch);
    delimiter = views::View::create();
    delimiter->setBackgroundColor(Theme::color(ColorRole::listSeparator));
    contentView()->addSubview(delimiter);
}

void ActiveProviderTypeCell::setProviderData(const ProvidersManager::ActiveProvider& data, bool /*enabled*/) {
    iconImageView->setImage(gfx::Image::imageNamed(data.icon));
    titleLabel->setText(data.title);
    warningIconView->setWatchProblems(static_cast<unsigned>(data.monitor));
    const auto& table = ProvidersManager::activeProviderTable();
    // The tag is the provider's position in the on-device table, found by id, so code that
    // receives the switch can get back to the table entry; the third entry has tag 2.
    int switchId = 0;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == data.id) switchId = static_cast<int>(i);
    activeSwitch->setTag(switchId);
    // The stored switch decides, whatever the caller believes.
    activeSwitch->setOn(base::UserDefaults::standard().boolForKey(data.settingsKey), false);
    // Set on each call, because a reused cell may come from a row with the other setting.
    delimiter->setHidden(data.hideDelimiter);
    activeSwitch->setHidden(false);
    iconImageView->setAlpha(1);
    titleLabel->setAlpha(1);
}

void ActiveProviderTypeCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width(), h = contentView()->bounds().height();
    // In a row 375 wide and 56 high the title runs from x 60 to 275, where the warning badge
    // starts; the switch covers x 308 to 359. The delimiter is the bottom line of the row and
    // begins level with the title.
    iconImageView->setFrame({16, (h - 32) / 2, 32, 32});
    titleLabel->setFrame({60, 0, w - 160, h});
    warningIconView->setFrame({w - 100, (h - 22) / 2, 22, 22});
    activeSwitch->setFrame({w - 67, (h - 31) / 2, 51, 31});
    delimiter->setFrame({60, h - 1, w - 60, 1});
}

// --- One account ---

ProviderAccountCell::ProviderAccountCell()
    : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    accountView = providerCellLabel(Theme::fontName(Theme::Regular), 16);
    contentView()->addSubview(accountView);
}

void ProviderAccountCell::setProvider(const UserProvider& provider) {
    // A missing name becomes empty text, so that a reused cell does not keep the name of another
    // account.
    accountView->setText(provider.displayName().value_or(""));
}

void ProviderAccountCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    accountView->setFrame(contentView()->bounds().insetBy(16, 0));
}

}  // namespace murvel
