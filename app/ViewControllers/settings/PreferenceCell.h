// The rows of the settings screen. Each row edits one preference by its type: a text field ("string" and
// every type without a row of its own), a switch ("boolean"), a chooser button ("timezone", "gender",
// "viewname"), a locale button ("locale"), and the mobile-data row with its upload-suspended warning
// ("mobiledata"). A dot marks a row whose shown value differs from the saved one. Edits go to the screen (the
// first responder up the chain that is a PreferencesViewController) as pending changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "model/PreferencesManager.h"
#include "views/Button.h"
#include "views/TableViewCell.h"

namespace views {
class Label;
class LayoutConstraint;
class Switch;
class TextField;
}  // namespace views

namespace murvel {

class PreferencesViewController;
class UploadWarningStrip;

class PreferenceButton : public views::Button {
public:
    std::optional<PreferenceItem> preference;
};

class PreferenceCell : public views::TableViewCell {
public:
    static constexpr double Height = 56;
    enum class Kind { Text, Boolean, Chooser, Locale };
    // The reuse identifiers that have a row of their own ("MobileNetworkUploadCell" aside).
    static Kind kindForIdentifier(const std::string& identifier);
    static bool hasPrototype(const std::string& identifier);
    static std::string identifierFor(const PreferenceItem& item);
    // The saved value as text ("" when there is none).
    static std::string savedText(const PreferenceItem& item);

    PreferenceCell(Kind kind, const std::string& identifier);

    // `currentValue`: the pending change, when there is one.
    void setPreference(const PreferenceItem& item, const std::optional<std::string>& currentValue);
    void valueChanged();
    virtual void switchChanged();
    void layoutSubviews() override;

    std::shared_ptr<views::View> delimiterView;
    std::shared_ptr<views::Label> titleView;
    std::shared_ptr<views::TextField> textField;
    std::shared_ptr<PreferenceButton> actionButton;
    std::shared_ptr<PreferenceButton> localeButton;
    std::shared_ptr<views::Switch> booleanSwitch;
    std::shared_ptr<views::View> changedView;
    std::string name;
    std::string originalValue;
    std::optional<std::string> type;

protected:
    PreferencesViewController* screen();
    Kind kind_;
};

class MobileNetworkUploadCell : public PreferenceCell {
public:
    static constexpr const char* Identifier = "MobileNetworkUploadCell";
    static constexpr double WarningHeight = 64;  // the strip's height
    MobileNetworkUploadCell();
    ~MobileNetworkUploadCell() override;
    void awakeFromNib();

    void updateViewAppearance();
    void notificationReceived();
    void closeWarningMessageButtonPressed();
    void switchChanged() override;
    void layoutSubviews() override;
    bool warningShown() const;

    std::shared_ptr<UploadWarningStrip> warningStrip;  // its message, close mark and warning sign
    std::shared_ptr<views::LayoutConstraint> warningConstraint;

private:
    std::vector<base::ObserverToken> observers_;
};

class PreferencesGroupCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "PreferencesGroupCell";
    static constexpr double Height = 48;
    PreferencesGroupCell();
    void setPreferenceGroup(const PreferenceGroup& group);
    void setTitleString(const std::string& title);
    void layoutSubviews() override;

    std::optional<PreferenceGroup> preferenceGroup;
    std::string titleString;
    std::shared_ptr<views::Label> groupNameView;
};

}  // namespace murvel
