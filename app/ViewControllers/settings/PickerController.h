// Choosing a preference's value from a list: the items of the four lists (time zones, locales, genders,
// start views) and the chooser that shows them in a picker wheel sliding up from the bottom of the screen.
//
// The chooser shows while its constraint's priority is 750 and hides at 250 (0.3 s either way). It selects
// the row of the pending value, else of the saved value, else row 0; picking a row tells the delegate the
// preference's new value and that the content changed.
//
// A long list (the time zones) can be searched: typing in the search field above the wheel narrows it to the
// rows whose title holds the text, and the row under the band is picked as if the wheel had been turned to
// it.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Locale.h"
#include "base/ZoneAndLocaleNames.h"
#include "model/PreferencesManager.h"
#include "views/LayoutConstraint.h"
#include "views/PickerView.h"
#include "views/TextField.h"

namespace murvel {

class PickerItem {
public:
    virtual ~PickerItem() = default;
    virtual std::string title() const = 0;  // shown in the picker
    virtual std::string value() const = 0;  // stored as the preference's value
};
using PickerItemPtr = std::shared_ptr<PickerItem>;

class TimeZoneItem : public PickerItem {
public:
    explicit TimeZoneItem(std::string zone) : timeZone(std::move(zone)) {}
    std::string title() const override { return timeZone; }
    std::string value() const override { return timeZone; }
    // Every zone the system knows, in the system's order.
    static std::vector<PickerItemPtr> items();
    std::string timeZone;
};

class LocaleItem : public PickerItem {
public:
    static constexpr const char* Identifiers[] = {"en_GB", "en_US", "sv_SE"};
    LocaleItem(std::string identifier, base::Locale shownIn)
        : locale(std::move(identifier)), shownIn_(std::move(shownIn)) {}
    std::string title() const override { return base::localeDisplayName(locale, shownIn_); }
    std::string value() const override { return locale; }
    // The three locales, named in `shownIn` (the locale of the preference "language").
    static std::vector<PickerItemPtr> items(const base::Locale& shownIn);
    std::string locale;

private:
    base::Locale shownIn_;
};

class GenderItem : public PickerItem {
public:
    explicit GenderItem(std::string code) : gender(std::move(code)) {}
    std::string title() const override { return titleFor(gender); }
    std::string value() const override { return gender; }
    // The localized text of "gender-<code>", the code itself without one.
    static std::string titleFor(const std::string& code);
    static std::vector<PickerItemPtr> items();  // "M", "F", "X"
    std::string gender;
};

class StartViewItem : public PickerItem {
public:
    explicit StartViewItem(std::string id) : startView(std::move(id)) {}
    std::string title() const override { return titleFor(startView); }
    std::string value() const override { return startView; }
    // The localized text of "viewname-<id>", the id itself without one.
    static std::string titleFor(const std::string& id);
    static std::vector<PickerItemPtr> items();  // "feed", "people", "timeline", "places", "tags", "topics"
    std::string startView;
};

class PickerControllerDelegate {
public:
    virtual ~PickerControllerDelegate() = default;
    // The view whose layout the chooser animates.
    virtual views::View* pickerHostView() = 0;
    virtual void preferenceChanged(const std::string& name, const std::string& value) = 0;
    virtual void contentChanged() = 0;
};

class PickerController : public views::PickerViewDataSource,
                         public views::PickerViewDelegate,
                         public views::TextFieldDelegate,
                         public std::enable_shared_from_this<PickerController> {
public:
    static constexpr double ShownPriority = 750;
    static constexpr double HiddenPriority = 250;
    static constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();
    // Lists longer than this show the search field.
    static constexpr std::size_t SearchableCount = 20;

    std::shared_ptr<views::PickerView> view;
    std::shared_ptr<views::LayoutConstraint> constraint;
    std::weak_ptr<PickerControllerDelegate> delegate;
    std::vector<PickerItemPtr> items;
    std::optional<PreferenceItem> pickedPreference;

    std::shared_ptr<views::TextField> searchField;

    // Wires the picker view to this controller.
    void attach(std::shared_ptr<views::PickerView> picker);
    // Wires the search field: each change narrows the list, the return key closes the chooser.
    void attachSearchField(std::shared_ptr<views::TextField> field);
    void showChooserWithItems(std::vector<PickerItemPtr> list, const PreferenceItem& preference,
                              const std::optional<std::string>& change);
    void hideChooser();
    bool isShown() const { return constraint && constraint->priority() == ShownPriority; }
    std::size_t indexOfItemWithValue(const std::string& value) const;
    // Shows only the items whose title holds `text` (any case; a space also matches "_", as in
    // "America/New_York"); empty text shows them all. Keeps the current value under the band when it is
    // still listed, else picks the first row.
    void filterItems(const std::string& text);
    static bool titleMatches(const std::string& title, const std::string& text);
    // The current value is being searched for: the search field is editing.
    bool isSearching() const { return searchField && searchField->isFirstResponder(); }

    int numberOfComponents(views::PickerView&) override { return 1; }
    int numberOfRows(views::PickerView&, int) override { return static_cast<int>(items.size()); }
    std::string titleForRow(views::PickerView&, int row, int) override;
    void didSelectRow(views::PickerView&, int row, int) override;

    bool textFieldShouldReturn(views::TextField&) override;

private:
    void animateConstraint(double priority);

    std::vector<PickerItemPtr> allItems_;  // the list shown, before any search
    std::string current_;                  // the value under the band
};

}  // namespace murvel
