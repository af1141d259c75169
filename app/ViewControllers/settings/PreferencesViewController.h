// The settings screen: the person's server-side preferences in the backend's groups, edited in place and
// saved all at once. Edits are pending changes until saved; a save posts only the items whose value changed,
// then the list is read again, and the changes the backend now holds disappear. Leaving through the side menu
// with pending changes asks first.
//
// A successful save posts "PreferencesChangedNotification" with the screen as object (not
// "UpdatedCredentials", which would cancel the other requests in flight), so the views that depend on
// preferences follow.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewControllers/settings/PickerController.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "model/PreferencesManager.h"
#include "shell/RightRevealButton.h"
#include "ui/PortraitBaseViewController.h"
#include "views/TableView.h"

namespace views {
class Button;
class LayoutConstraint;
}  // namespace views

namespace murvel {

class NoticesController;
class PreferenceButton;

class PreferencesViewController : public PortraitBaseViewController,
                                  public views::TableViewDataSource,
                                  public views::TableViewDelegate,
                                  public PickerControllerDelegate,
                                  public PreventingController {
public:
    static constexpr const char* StoryboardName = "Settings";
    static constexpr const char* SceneName = "PreferencesViewController";
    static constexpr const char* MenuSegue = "SettingsSegue";
    static constexpr double PickerHeight = 260;

    // The preferences shown (the shared manager when null).
    explicit PreferencesViewController(std::shared_ptr<PreferencesManager> manager = nullptr);
    ~PreferencesViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Runs on every report of "preferences" (on the main queue): fills the empty time zone and locale with
    // the device's, drops the pending changes the backend now holds, keeps the expanded groups, reloads.
    void preferencesArrived();
    void save();
    void showTimezoneChooser(PreferenceButton& sender);
    void showLocaleChooser(PreferenceButton& sender);
    void showGenderChooser(PreferenceButton& sender);
    void showStartViewChooser(PreferenceButton& sender);

    std::optional<std::string> stringPreferenceForName(const std::string& name) const;
    bool booleanPreferenceForName(const std::string& name) const;
    void updateAppearance();
    const std::map<std::string, std::string>& changes() const { return changes_; }
    const std::vector<PreferenceGroup>& expandedGroups() const { return expandedGroups_; }
    const std::vector<PreferenceGroup>& groups() const { return groups_; }
    PreferencesManager& preferencesManager() const;

    // PickerControllerDelegate.
    views::View* pickerHostView() override { return view().get(); }
    void preferenceChanged(const std::string& name, const std::string& value) override;
    void contentChanged() override { updateAppearance(); }

    // PreventingController.
    bool doesControllerPreventAction(views::Responder* sender, std::function<void()> completion) override;

    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide(const base::Notification& notification);

    // Table.
    int numberOfSectionsInTableView(views::TableView&) override { return static_cast<int>(groups_.size()); }
    int numberOfRowsInSection(views::TableView&, int section) override;
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(views::TableView&, views::IndexPath path) override;
    bool shouldHighlightRowAtIndexPath(views::TableView&, views::IndexPath) override { return false; }

    std::shared_ptr<views::TableView> preferencesView;
    std::shared_ptr<views::LayoutConstraint> bottomConstraint;
    std::shared_ptr<PickerController> pickerController;
    std::shared_ptr<views::LayoutConstraint> pickerConstraint;
    std::shared_ptr<views::Button> saveButton;
    std::shared_ptr<NoticesController> notices;
    double bottomMargin = 0;

private:
    std::optional<PreferenceItem> itemAt(views::IndexPath path) const;
    void showChooser(std::vector<PickerItemPtr>& list, std::vector<PickerItemPtr> (*make)(),
                     PreferenceButton& sender);

    std::shared_ptr<PreferencesManager> manager_;
    std::map<std::string, std::string> changes_;
    std::vector<PickerItemPtr> timezones_, locales_, genders_, startViews_;
    std::vector<PreferenceGroup> expandedGroups_;
    std::vector<PreferenceGroup> groups_;  // as last reported
    base::Subscription preferencesObservation_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
