#include "ViewControllers/settings/PickerController.h"

#include "base/Bundle.h"
#include "base/ZoneAndLocaleNames.h"

namespace murvel {

namespace {

std::string localizedOr(const std::string& key, const std::string& fallback) {
    std::string text = base::Bundle::main().localizedString(key);
    return text == key || text.empty() ? fallback : text;
}

}  // namespace

std::vector<PickerItemPtr> TimeZoneItem::items() {
    std::vector<PickerItemPtr> list;
    for (const auto& name : base::knownTimeZoneNames()) list.push_back(std::make_shared<TimeZoneItem>(name));
    return list;
}

std::vector<PickerItemPtr> LocaleItem::items(const base::Locale& shownIn) {
    std::vector<PickerItemPtr> list;
    for (const char* identifier : Identifiers) list.push_back(std::make_shared<LocaleItem>(identifier, shownIn));
    return list;
}

std::string GenderItem::titleFor(const std::string& code) { return localizedOr("gender-" + code, code); }

std::vector<PickerItemPtr> GenderItem::items() {
    std::vector<PickerItemPtr> list;
    for (const char* code : {"M", "F", "X"}) list.push_back(std::make_shared<GenderItem>(code));
    return list;
}

std::string StartViewItem::titleFor(const std::string& id) { return localizedOr("viewname-" + id, id); }

std::vector<PickerItemPtr> StartViewItem::items() {
    std::vector<PickerItemPtr> list;
    for (const char* id : {"feed", "people", "timeline", "places", "tags", "topics"})
        list.push_back(std::make_shared<StartViewItem>(id));
    return list;
}

// --- The chooser ---

void PickerController::attach(std::shared_ptr<views::PickerView> picker) {
    view = std::move(picker);
    view->dataSource = shared_from_this();
    view->delegate = shared_from_this();
}

void PickerController::showChooserWithItems(std::vector<PickerItemPtr> list, const PreferenceItem& preference,
                                            const std::optional<std::string>& change) {
    items = std::move(list);
    if (view) view->reloadAllComponents();
    pickedPreference = preference;
    std::string wanted = change.value_or(preference.value() ? PreferencesManager::textValue(*preference.value()) : "");
    std::size_t index = indexOfItemWithValue(wanted);
    if (view && !items.empty()) view->selectRow(index == NotFound ? 0 : static_cast<int>(index), 0, false);
    // The keyboard goes away.
    if (views::Responder* editing = views::Responder::currentFirstResponder()) editing->resignFirstResponder();
    animateConstraint(ShownPriority);
}

void PickerController::hideChooser() { animateConstraint(HiddenPriority); }

void PickerController::animateConstraint(double priority) {
    auto owner = delegate.lock();
    views::View* host = owner ? owner->pickerHostView() : nullptr;
    views::View::animate(0.3, [this, priority, host] {
        if (constraint) constraint->setPriority(priority);
        if (host) host->layoutIfNeeded();
    });
}

std::size_t PickerController::indexOfItemWithValue(const std::string& value) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->value() == value) return i;
    return NotFound;
}

std::string PickerController::titleForRow(views::PickerView&, int row, int) {
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return {};
    return items[static_cast<std::size_t>(row)]->title();
}

void PickerController::didSelectRow(views::PickerView&, int row, int) {
    if (row < 0 || static_cast<std::size_t>(row) >= items.size() || !pickedPreference) return;
    auto owner = delegate.lock();
    if (!owner) return;
    owner->preferenceChanged(pickedPreference->name(), items[static_cast<std::size_t>(row)]->value());
    owner->contentChanged();
}

}  // namespace murvel
