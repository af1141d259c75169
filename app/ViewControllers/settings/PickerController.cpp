/*
 * Builds the lists that settings rows offer and runs the wheel that picks from them.
 * showChooserWithItems keeps the full list in allItems_ and a working copy in items; filterItems
 * rebuilds items from allItems_, and the wheel takes its rows from items, so both methods reload
 * it after the change. current_ carries the picked value from one search to the next. A pick by
 * wheel or by search ends in didSelectRow, which reports to the delegate.
 */
#include "ViewControllers/settings/PickerController.h"

#include <algorithm>
#include <cctype>

#include "base/Bundle.h"
#include "base/SharedSelf.h"
#include "base/ZoneAndLocaleNames.h"

namespace murvel {

namespace {

// A lookup that gives back the key itself or an empty text counts as missing, so "gender-X"
// without a translation shows as "X".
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
    for (const char* identifier : Identifiers)
        list.push_back(std::make_shared<LocaleItem>(identifier, shownIn));
    return list;
}

std::string GenderItem::titleFor(const std::string& code) {
    return localizedOr("gender-" + code, code);
}

std::vector<PickerItemPtr> GenderItem::items() {
    std::vector<PickerItemPtr> list;
    for (const char* code : {"M", "F", "X"}) list.push_back(std::make_shared<GenderItem>(code));
    return list;
}

std::string StartViewItem::titleFor(const std::string& id) {
    return localizedOr("viewname-" + id, id);
}

std::vector<PickerItemPtr> StartViewItem::items() {
    std::vector<PickerItemPtr> list;
    for (const char* id : {"feed", "people", "timeline", "places", "tags", "topics"})
        list.push_back(std::make_shared<StartViewItem>(id));
    return list;
}

// --- The chooser ---

void PickerController::attach(std::shared_ptr<views::PickerView> picker) {
    view = std::move(picker);
    // shared_from_this needs a shared_ptr that already owns the controller, so attach can't be
    // called from a constructor.
    view->dataSource = shared_from_this();
    view->delegate = shared_from_this();
}

void PickerController::attachSearchField(std::shared_ptr<views::TextField> field) {
    searchField = std::move(field);
    searchField->delegate = base::strongSelf(this);
    // The controller holds the field and the field holds this handler; a strong pointer here would
    // close a cycle.
    auto weak = base::weakSelf(this);
    searchField->addTarget(
        [weak](views::Control& sender) {
            if (auto me = weak.lock()) me->filterItems(static_cast<views::TextField&>(sender).text());
        },
        views::ControlEvent::EditingChanged);
}

void PickerController::showChooserWithItems(std::vector<PickerItemPtr> list, const PreferenceItem& preference,
                                            const std::optional<std::string>& change) {
    allItems_ = list;
    items = std::move(list);
    if (view) view->reloadAllComponents();
    pickedPreference = preference;
    current_ = change.value_or(preference.value() ? PreferencesManager::textValue(*preference.value()) : "");
    // A value missing from the list puts row 0 under the band, but current_ keeps that value and
    // the delegate hears nothing until a row is picked.
    std::size_t index = indexOfItemWithValue(current_);
    if (view && !items.empty()) view->selectRow(index == NotFound ? 0 : static_cast<int>(index), 0, false);
    // The keyboard goes away.
    if (views::Responder* editing = views::Responder::currentFirstResponder())
        editing->resignFirstResponder();
    if (searchField) {
        searchField->setText("");
        searchField->setHidden(allItems_.size() <= SearchableCount);
    }
    animateConstraint(ShownPriority);
}

void PickerController::hideChooser() {
    if (isSearching()) searchField->resignFirstResponder();
    animateConstraint(HiddenPriority);
}

bool PickerController::titleMatches(const std::string& title, const std::string& text) {
    // std::search passes the title's character first, so just a typed space is loose: "new york"
    // finds "America/New_York", while a typed "_" needs a "_" in the title. The casts matter
    // because tolower is undefined for negative char values.
    auto same = [](char a, char b) {
        if (b == ' ' && (a == '_' || a == ' ')) return true;
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(title.begin(), title.end(), text.begin(), text.end(), same) != title.end();
}

void PickerController::filterItems(const std::string& text) {
    items.clear();
    for (const auto& item : allItems_)
        if (titleMatches(item->title(), text)) items.push_back(item);
    if (view) view->reloadAllComponents();
    if (items.empty() || !view) return;  // nothing matches: the wheel is empty and nothing changes
    const std::size_t index = indexOfItemWithValue(current_);
    if (index != NotFound) {
        view->selectRow(static_cast<int>(index), 0, false);
        return;
    }
    // The search dropped the current value, so the first match is picked through didSelectRow and
    // becomes current_. Clearing the text later keeps that pick.
    view->selectRow(0, 0, false);
    didSelectRow(*view, 0, 0);
}

bool PickerController::textFieldShouldReturn(views::TextField&) {
    hideChooser();
    return false;
}

void PickerController::animateConstraint(double priority) {
    auto owner = delegate.lock();
    views::View* host = owner ? owner->pickerHostView() : nullptr;
    // The panel's resting constraint has priority 500, so 750 beats it and 250 yields to it. The
    // layout call has to be inside the block for the move to animate.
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
    current_ = items[static_cast<std::size_t>(row)]->value();
    // The value is reported before contentChanged, so a delegate that redraws there already finds
    // it.
    owner->preferenceChanged(pickedPreference->name(), current_);
    owner->contentChanged();
}

}  // namespace murvel
