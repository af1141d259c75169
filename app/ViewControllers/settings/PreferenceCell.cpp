/*
 * Draws and edits the rows of the settings list. A cell's kind, taken from its reuse identifier,
 * decides which control the constructor makes; the other control pointers stay null, and the
 * shared methods test them. setPreference fills the control and records the saved text, and an
 * edit travels through screen() to the settings screen, which holds the pending values. The
 * mobile-data row builds on the switch row and adds a warning strip that opens and closes with the
 * upload state. Group headers are separate, simpler cells.
 */
#include "ViewControllers/settings/PreferenceCell.h"

#include "ViewControllers/settings/PickerController.h"
#include "ViewControllers/settings/PreferencesViewController.h"
#include "ViewControllers/shared/OnboardingProgress.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/ZoneAndLocaleNames.h"
#include "gfx/Image.h"
#include "services/MurvelMixpanel.h"
#include "ui/Theme.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Switch.h"
#include "views/TextField.h"

namespace murvel {

namespace {

constexpr double CellSide = 20;

std::shared_ptr<views::Label> cellLabel(double size, bool bold, gfx::Color color) {
    auto label = std::make_shared<views::Label>();
    label->setFont(Theme::font(bold ? Theme::Semibold : Theme::Regular, size));
    label->setTextColor(color);
    return label;
}

// Text that can't be read as a boolean counts as off.
bool truth(const std::string& text) {
    return PreferencesManager::booleanValue(base::Value(text)).value_or(false);
}

}  // namespace

// The screen compares pending changes with this same text, so the dot and the list of unsaved
// changes rest on one form of the saved value.
std::string PreferenceCell::savedText(const PreferenceItem& item) {
    return item.value() ? PreferencesManager::textValue(*item.value()) : std::string();
}

// Unknown identifiers fall through to a text field, as "string" does.
PreferenceCell::Kind PreferenceCell::kindForIdentifier(const std::string& identifier) {
    if (identifier == "boolean" || identifier == MobileNetworkUploadCell::Identifier) return Kind::Boolean;
    if (identifier == "timezone" || identifier == "gender" || identifier == "viewname") return Kind::Chooser;
    if (identifier == "locale") return Kind::Locale;
    return Kind::Text;
}

bool PreferenceCell::hasPrototype(const std::string& identifier) {
    // The screen registers a cell factory for these same six names. A new type has to be added in
    // both places, and in kindForIdentifier if it needs more than a text field.
    for (const char* known : {"string", "boolean", "timezone", "locale", "gender", "viewname"})
        if (identifier == known) return true;
    return false;
}

std::string PreferenceCell::identifierFor(const PreferenceItem& item) {
    // The name is tested before the type, because this row needs its own cell class whatever type
    // the preference has. A missing or unknown type becomes "string", so the result is an
    // identifier the screen has registered.
    if (item.name() == "mobiledata") return MobileNetworkUploadCell::Identifier;
    auto type = item.type();
    return type && hasPrototype(*type) ? *type : "string";
}

PreferenceCell::PreferenceCell(Kind kind, const std::string& identifier)
    : views::TableViewCell(views::TableViewCellStyle::Default, identifier), kind_(kind) {
    selectionStyle = views::TableViewCellSelectionStyle::None;
    setBackgroundColor(gfx::Color::white());
    setSeparatorHidden(true);
    titleView = cellLabel(17, false, Theme::brand());
    contentView()->addSubview(titleView);
    changedView = views::View::create({0, 0, 8, 8});
    changedView->setBackgroundColor(Theme::color(ColorRole::badge));
    changedView->layer()->setCornerRadius(4);
    changedView->setHidden(true);
    contentView()->addSubview(changedView);
    delimiterView = views::View::create();
    delimiterView->setBackgroundColor(Theme::color(ColorRole::separator));
    contentView()->addSubview(delimiterView);

    switch (kind) {
        case Kind::Text:
            textField = views::TextField::create();
            textField->setFont(Theme::field());
            textField->setTextColor(Theme::brand().withAlpha(0.7));
            textField->setTextAlignment(gfx::TextAlignment::right);
            // The handler holds a plain pointer, since the cell owns the field and a shared
            // pointer back would keep both alive.
            textField->addTarget([this](views::Control&) { valueChanged(); },
                                 views::ControlEvent::EditingChanged);
            contentView()->addSubview(textField);
            break;
        case Kind::Boolean:
            booleanSwitch = views::Switch::create({0, 0, 51, 31});
            booleanSwitch->onTintColor = Theme::color(ColorRole::switchOn);
            // switchChanged is virtual and is looked up when the switch moves, so the mobile-data
            // row's override runs although the handler is set in the base constructor.
            booleanSwitch->addTarget([this](views::Control&) { switchChanged(); },
                                     views::ControlEvent::ValueChanged);
            contentView()->addSubview(booleanSwitch);
            break;
        case Kind::Chooser:
        case Kind::Locale: {
            auto button = views::Button::createAs<PreferenceButton>();
            button->setTitleColor(Theme::color(ColorRole::link), views::ControlState::Normal);
            button->titleLabel()->setFont(Theme::font(Theme::Regular, 17));
            // This is the reuse identifier, fixed for the cell's life, and not the member of the
            // same name that setPreference fills later.
            const std::string type = identifier;
            button->addTarget(
                [this, type](views::Control& sender) {
                    // The screen is looked up on the press, because the cell is in no view while
                    // it is being constructed.
                    auto* owner = screen();
                    auto& pressed = static_cast<PreferenceButton&>(sender);
                    if (!owner) return;
                    if (type == "timezone")
                        owner->showTimezoneChooser(pressed);
                    else if (type == "locale")
                        owner->showLocaleChooser(pressed);
                    else if (type == "gender")
                        owner->showGenderChooser(pressed);
                    else
                        owner->showStartViewChooser(pressed);
                },
                views::ControlEvent::TouchUpInside);
            // A single button is made and stored under one of two names; setPreference uses the
            // name to tell a locale's title from an ordinary one.
            contentView()->addSubview(button);
            (kind == Kind::Locale ? localeButton : actionButton) = button;
            break;
        }
    }
}

// Climbs the responder chain from the cell itself. The result is null while the cell isn't inside
// a settings screen, so callers have to test it.
PreferencesViewController* PreferenceCell::screen() {
    for (views::Responder* r = this; r; r = r->nextResponder())
        if (auto* found = dynamic_cast<PreferencesViewController*>(r)) return found;
    return nullptr;
}

void PreferenceCell::setPreference(const PreferenceItem& item,
                                   const std::optional<std::string>& currentValue) {
    // Kept as raw text for the later comparisons in valueChanged and switchChanged.
    originalValue = savedText(item);
    const std::string shown = currentValue.value_or(originalValue);
    type = item.type();
    // Only the display is translated. A gender stored as "F" may show a localized word, while the
    // pending and saved values stay "F".
    std::string display = shown;
    if (type == "gender")
        display = GenderItem::titleFor(shown);
    else if (type == "viewname")
        display = StartViewItem::titleFor(shown);
    titleView->setText(item.displayName().value_or(item.name()));
    if (textField) textField->setText(display);
    if (actionButton) {
        actionButton->setTitle(display, views::ControlState::Normal);
        // The button carries the preference, which is how the screen's chooser methods know what
        // is being edited.
        actionButton->preference = item;
    }
    if (localeButton) {
        // A cell being filled may not be in the table yet; the shared manager then supplies the
        // language.
        auto* owner = screen();
        base::Locale language = owner ? owner->preferencesManager().localeForKey("language")
                                      : PreferencesManager::manager().localeForKey("language");
        localeButton->setTitle(base::localeDisplayName(shown, language), views::ControlState::Normal);
        localeButton->preference = item;
    }
    if (booleanSwitch) booleanSwitch->setOn(truth(shown), false);
    name = item.name();
    // Raw values are compared, not titles: saved "M" with pending "F" shows the dot, and pending
    // "M" hides it again.
    changedView->setHidden(shown == originalValue);
    setNeedsLayout();
}

void PreferenceCell::valueChanged() {
    if (!textField) return;
    // The screen just stores the value and doesn't reload the table, so the field being typed in
    // is left alone and the dot has to be updated here.
    if (auto* owner = screen()) owner->preferenceChanged(name, textField->text());
    changedView->setHidden(textField->text() == originalValue);
}

void PreferenceCell::switchChanged() {
    if (!booleanSwitch) return;
    const bool on = booleanSwitch->isOn();
    if (auto* owner = screen()) owner->preferenceChanged(name, on ? "true" : "false");
    // Compares meanings and not texts, so the spelling of the saved boolean doesn't matter here.
    changedView->setHidden(on == truth(originalValue));
}

void PreferenceCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    // The constant is used instead of the cell's real height, because the mobile-data row can be
    // taller and its strip goes below this part.
    const double h = Height;
    // Moves left to the edge of whichever control exists, and the title gets what remains. In a
    // row 320 wide, a switch starts at 320 - 20 - 51 = 249, which leaves the title 249 - 20 - 18 =
    // 211.
    double controlLeft = w - CellSide;
    if (booleanSwitch) {
        booleanSwitch->setFrame({w - CellSide - 51, (h - 31) / 2, 51, 31});
        controlLeft = w - CellSide - 51;
    }
    for (auto* button : {actionButton.get(), localeButton.get()}) {
        if (!button) continue;
        // The button fits its title plus 4, up to 55% of the row: at width 320 a title of 100
        // gives 104, and a long one stops at 176 so that the name keeps some room.
        double width = std::min(button->titleLabel()->sizeThatFits({0, 0}).width + 4, w * 0.55);
        button->setFrame({w - CellSide - width, 0, width, h});
        controlLeft = w - CellSide - width;
    }
    if (textField) {
        textField->setFrame({w * 0.45, 0, w * 0.55 - CellSide, h});
        controlLeft = w * 0.45;
    }
    titleView->setFrame({CellSide, 0, std::max(0.0, controlLeft - CellSide - 18), h});
    // The dot spans 7 to 15, in the margin left of the title, so showing it doesn't shift the
    // text.
    changedView->setFrame({CellSide - 13, (h - 8) / 2, 8, 8});
    delimiterView->setFrame({CellSide, h - 1, w - CellSide, 1});
}

// --- The mobile-data row ---

MobileNetworkUploadCell::MobileNetworkUploadCell() : PreferenceCell(Kind::Boolean, Identifier) {
    warningStrip = UploadWarningStrip::create(
        "Uploads are paused: this device is on the mobile network. Turn this on to upload over mobile data.");
    warningStrip->onClose = [this] { closeWarningMessageButtonPressed(); };
    contentView()->addSubview(warningStrip);
    // The strip's height: open while this constraint outranks the closed one.
    contentView()->addConstraint(views::LayoutConstraint::create(
        warningStrip, views::LayoutAttribute::Height, nullptr, views::LayoutAttribute::Height, 1, 0));
    // back() is the zero-height constraint added just above, so its priority has to be set before
    // the next one is added. 500 lies between the 250 and 750 that warningConstraint switches
    // between.
    contentView()->constraints().back()->setPriority(500);
    warningConstraint = views::LayoutConstraint::create(warningStrip, views::LayoutAttribute::Height, nullptr,
                                                        views::LayoutAttribute::Height, 1, WarningHeight);
    contentView()->addConstraint(warningConstraint);
}

MobileNetworkUploadCell::~MobileNetworkUploadCell() = default;

// Has to be called once the cell is owned by a shared_ptr, since weakSelf can't work inside the
// constructor; the screen's factory does so right after make_shared. The strip starts closed, and
// the last call opens it if the warning is already due.
void MobileNetworkUploadCell::awakeFromNib() {
    warningStrip->setShown(false);
    warningConstraint->setPriority(250);
    auto weak = base::weakSelf(this);
    observers_ = UploadSuspendedWarning::followChanges([weak] {
        if (auto self = weak.lock()) self->notificationReceived();
    });
    updateViewAppearance();
}

bool MobileNetworkUploadCell::warningShown() const {
    return warningConstraint->priority() == 750;
}

void MobileNetworkUploadCell::notificationReceived() {
    auto weak = base::weakSelf(this);
    // The work moves to the main queue because it touches views. The cell may be gone by the time
    // the block runs, hence the second weak check.
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateViewAppearance();
    });
}

void MobileNetworkUploadCell::updateViewAppearance() {
    auto* owner = screen();
    // The screen's pending "mobiledata", else the saved one (the row's own switch shows the same).
    std::optional<bool> mobileData;
    // booleanPreferenceForName gives false both for a pending "false" and for no pending change,
    // so the presence of a change is tested first and mobileData stays empty without one.
    if (owner && owner->stringPreferenceForName("mobiledata"))
        mobileData = owner->booleanPreferenceForName("mobiledata");
    const bool shown = UploadSuspendedWarning::isDue(mobileData);
    views::View::animate(0.5, [this, shown] {
        warningStrip->setShown(shown);
        warningConstraint->setPriority(shown ? 750 : 250);
    });
    // The reload makes the table ask for the row height again, 56 or 56 + 64 = 120. During
    // awakeFromNib there is no screen yet, so creating a cell doesn't start a reload.
    if (owner) owner->updateAppearance();
}

void MobileNetworkUploadCell::closeWarningMessageButtonPressed() {
    // Changes just the shared warning state; the strip itself isn't touched here.
    UploadSuspendedWarning::suppress();
}

void MobileNetworkUploadCell::switchChanged() {
    // The base method stores the new pending value first, and updateViewAppearance then reads it
    // to decide about the strip.
    PreferenceCell::switchChanged();
    updateViewAppearance();
    const bool on = booleanSwitch->isOn();
    // Tracked when the switch moves, whether or not the change is saved later.
    MurvelMixpanel::trackAccount("update",
                                 base::Dictionary{{"Mobile Upload", on ? "true" : "false"},
                                                  {"Source", isOnboardingDone() ? "apps" : "onboarding"}});
}

void MobileNetworkUploadCell::layoutSubviews() {
    PreferenceCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    // The strip sits right under the ordinary 56-high row and keeps the height it already has.
    warningStrip->setFrame({0, Height, w, warningStrip->frame().height()});
}

// --- A group's header row ---

PreferencesGroupCell::PreferencesGroupCell()
    : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    selectionStyle = views::TableViewCellSelectionStyle::None;
    setBackgroundColor(Theme::color(ColorRole::screenBackground));
    setSeparatorHidden(true);
    groupNameView = cellLabel(13, true, Theme::brand().withAlpha(0.6));
    contentView()->addSubview(groupNameView);
}

void PreferencesGroupCell::setPreferenceGroup(const PreferenceGroup& group) {
    preferenceGroup = group;
    setTitleString(group.groupName());
}

void PreferencesGroupCell::setTitleString(const std::string& title) {
    titleString = title;
    std::string upper = title;
    // toupper is undefined for negative char values, hence the cast. titleString keeps the
    // original spelling.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    groupNameView->setText(upper);
}

void PreferencesGroupCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    // The text box runs from 18 to 44 in the 48-high row, which sets the name closer to the rows
    // below it than to the group above.
    groupNameView->setFrame({CellSide, 18, contentView()->bounds().width() - 2 * CellSide, Height - 22});
}

}  // namespace murvel
