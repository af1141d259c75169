/*
 * Runs the settings screen: a grouped list, a save bar and a chooser panel that slides up from the
 * bottom. groups_ holds what the preferences manager last reported, and changes_ maps preference
 * names to edits not yet saved; cells are drawn from both, the pending value winning. Cells and
 * the chooser write into changes_ through preferenceChanged, save sends the whole map, and
 * preferencesArrived drops the entries that the saved values have caught up with. loadView builds
 * the views and the chooser, and viewDidLoad connects them to the screen and starts the
 * observation.
 */
#include "ViewControllers/settings/PreferencesViewController.h"

#include <algorithm>

#include "ViewControllers/settings/PreferenceCell.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Locale.h"
#include "base/SharedSelf.h"
#include "base/TimeZone.h"
#include "model/FilterManager.h"
#include "model/Notice.h"
#include "services/MurvelMixpanel.h"
#include "services/NoticesManager.h"
#include "shell/NoticesController.h"
#include "ui/AlertController.h"
#include "ui/Theme.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/PickerView.h"
#include "views/TextField.h"

namespace murvel {

namespace {

constexpr double NoticeWithdrawDelay = 5;
constexpr std::int64_t NoticePriority = 900;
// The list's height, its constraint and the keyboard shift all subtract this height, so they stay
// in step.
constexpr double SaveBarHeight = 76;

std::string localized(const std::string& key) {
    return base::Bundle::main().localizedString(key);
}

void postNotice(const std::string& key, bool withdraw) {
    auto notice = Notice::noticeWithMessage(gfx::AttributedString(localized(key)));
    notice->setPriority(NoticePriority);
    NoticesManager::manager().postNotice(notice);
    if (!withdraw) return;
    // The block holds the notice itself, so exactly this one is withdrawn after 5 seconds, even if
    // others were posted since.
    base::DispatchQueue::main()->asyncAfter(NoticeWithdrawDelay,
                                            [notice] { NoticesManager::manager().suppressNotice(notice); });
}

}  // namespace

PreferencesViewController::PreferencesViewController(std::shared_ptr<PreferencesManager> manager)
    : manager_(std::move(manager)) {}

PreferencesViewController::~PreferencesViewController() {
    // Observation ends before the members go, so no further report is asked for on behalf of a
    // screen being destroyed.
    preferencesObservation_.cancel();
    observers_.clear();
}

// A screen made without a manager works on the shared one; going through this method keeps reads,
// observation and saving on the same manager.
PreferencesManager& PreferencesViewController::preferencesManager() const {
    return manager_ ? *manager_ : PreferencesManager::manager();
}

void PreferencesViewController::loadView() {
    ScreenFrame frame = ScreenFrame::make("Settings", true);
    notices = frame.notices;
    auto content = frame.content;
    const double width = content->bounds().width(), height = content->bounds().height();

    preferencesView = views::TableView::create({0, 0, width, height - SaveBarHeight});
    preferencesView->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    preferencesView->setBackgroundColor(gfx::Color::clear());
    preferencesView->separatorStyle = views::TableView::SeparatorStyle::None;
    preferencesView->registerFactory(PreferencesGroupCell::Identifier,
                                     [] { return std::make_shared<PreferencesGroupCell>(); });
    // awakeFromNib needs a cell that a shared_ptr already owns, so it follows make_shared and
    // can't be part of the constructor.
    preferencesView->registerFactory(MobileNetworkUploadCell::Identifier, [] {
        auto cell = std::make_shared<MobileNetworkUploadCell>();
        cell->awakeFromNib();
        return std::static_pointer_cast<views::TableViewCell>(cell);
    });
    // These names have to match PreferenceCell::hasPrototype, since identifierFor returns a listed
    // type as it is and the table is then asked for a cell under that name.
    for (const char* type : {"string", "boolean", "timezone", "locale", "gender", "viewname"}) {
        std::string identifier = type;
        // The identifier is captured as a string of its own, because the factory runs long after
        // the loop has ended.
        preferencesView->registerFactory(identifier, [identifier] {
            return std::make_shared<PreferenceCell>(PreferenceCell::kindForIdentifier(identifier),
                                                    identifier);
        });
    }
    content->addSubview(preferencesView);
    // The list's bottom rises with the keyboard.
    bottomConstraint =
        views::LayoutConstraint::create(preferencesView, views::LayoutAttribute::Height, content,
                                        views::LayoutAttribute::Height, 1, -SaveBarHeight);
    content->addConstraint(bottomConstraint);

    auto saveBar = views::View::create({0, height - SaveBarHeight, width, SaveBarHeight});
    saveBar->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleTopMargin);
    saveBar->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    saveButton = views::Button::create();
    saveButton->setFrame({20, 14, width - 40, 48});
    saveButton->setBackgroundColor(Theme::brand());
    saveButton->layer()->setCornerRadius(24);
    saveButton->setTitle("Save", views::ControlState::Normal);
    saveButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    saveButton->titleLabel()->setFont(Theme::barDoneButton());
    saveButton->addTarget([this](views::Control&) { save(); }, views::ControlEvent::TouchUpInside);
    saveBar->addSubview(saveButton);
    content->addSubview(saveBar);

    // The chooser: a panel with the wheel and a "Done" button, below the screen until shown.
    auto panel = views::View::create({0, frame.root->bounds().height(), width, PickerHeight});
    panel->setBackgroundColor(gfx::Color::white());
    panel->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    // Its bar (the search field and "Done") is tinted as the save bar is, so that the panel reads as a
    // sheet over the list and not as more of it.
    auto panelBar = views::View::create({0, 0, width, 44});
    panelBar->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    panelBar->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    panel->addSubview(panelBar);
    auto panelLine = views::View::create({0, 0, width, 1});
    panelLine->setBackgroundColor(Theme::color(ColorRole::separator));
    panel->addSubview(panelLine);
    // Above the wheel of a long list (the time zones): typing narrows it.
    auto search = views::TextField::create({12, 7, width - 112, 30});
    search->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    search->setBorderStyle(views::TextBorderStyle::RoundedRect);
    search->setFont(Theme::font(Theme::Regular, 16));
    search->setPlaceholder(localized("Search"));
    search->clearButtonMode = views::TextFieldViewMode::WhileEditing;
    search->returnKeyType = views::ReturnKeyType::Done;
    // The desktop's own keyboard types into it: no on-screen keyboard takes the wheel's place.
    search->keyboardHeight = 0;
    // Stays hidden until showChooserWithItems finds the list long enough to search.
    search->setHidden(true);
    panel->addSubview(search);
    auto done = views::Button::create();
    // The search field ends at width - 100 and this button starts at width - 90, which leaves a
    // gap of 10. At width 320 the field spans 12 to 220 and the button 230 to 310.
    done->setFrame({width - 90, 0, 80, 44});
    done->setTitle("Done", views::ControlState::Normal);
    done->setTitleColor(Theme::color(ColorRole::link), views::ControlState::Normal);
    done->titleLabel()->setFont(Theme::barDoneButton());
    // pickerController is created further down; the handler reads it on the press, when it is
    // already set.
    done->addTarget([this](views::Control&) { pickerController->hideChooser(); },
                    views::ControlEvent::TouchUpInside);
    panel->addSubview(done);
    auto picker = views::PickerView::create({0, 44, width, PickerHeight - 44});
    picker->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    picker->font = Theme::font(Theme::Regular, 20);
    picker->textColor = Theme::brand();
    panel->addSubview(picker);
    frame.root->addSubview(panel);
    // Two constraints compete for the panel's top. This one, at 500, keeps it on the root's bottom
    // edge and so out of sight; pickerConstraint lifts it by PickerHeight whenever its priority is
    // higher.
    frame.root->addConstraint(views::LayoutConstraint::create(panel, views::LayoutAttribute::Top, frame.root,
                                                              views::LayoutAttribute::Bottom, 1, 0));
    frame.root->constraints().back()->setPriority(500);
    pickerConstraint = views::LayoutConstraint::create(panel, views::LayoutAttribute::Top, frame.root,
                                                       views::LayoutAttribute::Bottom, 1, -PickerHeight);
    // Starts below 500, so the panel is hidden when the screen opens.
    pickerConstraint->setPriority(PickerController::HiddenPriority);
    frame.root->addConstraint(pickerConstraint);

    // The controller has to be in a shared_ptr before attach, which calls shared_from_this.
    pickerController = std::make_shared<PickerController>();
    pickerController->attach(picker);
    pickerController->attachSearchField(search);
    pickerController->constraint = pickerConstraint;
    setView(frame.root);
}

void PreferencesViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    auto self = base::strongSelf(this);
    // The delegate is set here and not in loadView with the rest of the chooser; without it a
    // picked row would report to nobody.
    pickerController->delegate = self;
    preferencesView->dataSource = self;
    preferencesView->delegate = self;
    expandedGroups_.clear();
    changes_.clear();
    // The handlers below hold the screen weakly, because the screen stores their registrations and
    // would otherwise keep itself alive.
    std::weak_ptr<PreferencesViewController> weak = self;
    preferencesObservation_ = preferencesManager().observe(
        "preferences",
        [weak] {
            // The manager may report on its request's queue.
            base::DispatchQueue::main()->async([weak] {
                if (auto me = weak.lock()) me->preferencesArrived();
            });
        },
        true);
    // Remembers the resting constant, -76, before any keyboard can shift it. Both keyboard
    // handlers calculate from this value, so repeated shifts don't add up.
    bottomMargin = bottomConstraint->constant();
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto me = weak.lock()) me->keyboardWillShow(n);
                                            }));
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto me = weak.lock()) me->keyboardWillHide(n);
                                            }));
    preferencesView->estimatedRowHeight = 44;
}

void PreferencesViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("settings", std::nullopt, FilterManager::manager().dentFilter());
}

// --- Arrival ---

void PreferencesViewController::preferencesArrived() {
    // The new groups replace the old ones in full, while changes_ survives, so edits made before a
    // report stay pending after it.
    groups_ = preferencesManager().groups();
    for (const auto& group : groups_) {
        for (const auto& item : group.preferences()) {
            const std::string name = item.name();
            const std::string saved = PreferenceCell::savedText(item);
            // An account without a time zone gets the device's as a pending change: the row shows
            // it with a dot, and it is stored when the user saves.
            if (item.type() == "timezone" && saved.empty()) changes_[name] = base::TimeZone::current().name();
            if (item.type() == "locale" && saved.empty()) {
                const std::string device = base::Locale::current().identifier();
                bool listed = false;
                // The device's locale is taken if it is one of the three on offer, else the first:
                // "sv_SE" stays, while "de_DE" becomes "en_GB".
                for (const char* known : LocaleItem::Identifiers) listed = listed || device == known;
                changes_[name] = listed ? device : LocaleItem::Identifiers[0];
            }
            auto change = changes_.find(name);
            // A pending value equal to the saved one is no change. This is also how changes_
            // empties after a save, since save leaves the map alone; save and
            // doesControllerPreventAction both treat an empty map as nothing to do.
            if (change != changes_.end() && change->second == saved) changes_.erase(change);
        }
    }
    // Groups that are gone lose their expanded mark. If no mark is left, as on the first arrival,
    // the whole list opens.
    std::erase_if(expandedGroups_, [&](const PreferenceGroup& group) {
        return std::find(groups_.begin(), groups_.end(), group) == groups_.end();
    });
    if (expandedGroups_.empty()) expandedGroups_ = groups_;
    updateAppearance();
}

// --- Table ---

int PreferencesViewController::numberOfRowsInSection(views::TableView&, int section) {
    if (section < 0 || static_cast<size_t>(section) >= groups_.size()) return 0;
    const auto& group = groups_[static_cast<size_t>(section)];
    const bool expanded =
        std::find(expandedGroups_.begin(), expandedGroups_.end(), group) != expandedGroups_.end();
    // The header takes a row of its own: a group of three preferences has 4 rows when expanded and
    // 1 when collapsed.
    return 1 + (expanded ? static_cast<int>(group.preferences().size()) : 0);
}

std::optional<PreferenceItem> PreferencesViewController::itemAt(views::IndexPath path) const {
    // Row 0 is the header, so preferences start at row 1 and row r stands for index r - 1. Headers
    // and positions outside the groups give no item.
    if (path.section < 0 || static_cast<size_t>(path.section) >= groups_.size() || path.row < 1)
        return std::nullopt;
    const auto& items = groups_[static_cast<size_t>(path.section)].preferences();
    if (static_cast<size_t>(path.row - 1) >= items.size()) return std::nullopt;
    return items[static_cast<size_t>(path.row - 1)];
}

std::shared_ptr<views::TableViewCell> PreferencesViewController::cellForRowAtIndexPath(
    views::TableView& table, views::IndexPath path) {
    if (path.row == 0) {
        auto header = std::static_pointer_cast<PreferencesGroupCell>(
            table.dequeueReusableCell(PreferencesGroupCell::Identifier, path));
        header->setPreferenceGroup(groups_[static_cast<size_t>(path.section)]);
        return header;
    }
    auto item = itemAt(path);
    // The cast holds because the factories for these identifiers make a PreferenceCell or the
    // mobile-data cell derived from it. A position without an item gets a "string" cell that isn't
    // filled in.
    auto cell = std::static_pointer_cast<PreferenceCell>(
        table.dequeueReusableCell(item ? PreferenceCell::identifierFor(*item) : "string", path));
    if (!item) return cell;
    // Passes the pending value if there is one, so a cell that scrolls away and comes back still
    // shows the edit.
    cell->setPreference(*item, stringPreferenceForName(item->name()));
    const auto& items = groups_[static_cast<size_t>(path.section)].preferences();
    // Rows count from 1 here, so the last preference is at row == size; it gets no line below it.
    cell->delimiterView->setHidden(static_cast<size_t>(path.row) == items.size());
    return cell;
}

std::optional<double> PreferencesViewController::heightForRowAtIndexPath(views::TableView&,
                                                                         views::IndexPath path) {
    if (path.row == 0) return PreferencesGroupCell::Height;
    auto item = itemAt(path);
    if (item && item->name() == "mobiledata") {
        std::optional<bool> pending;
        // An empty pending value lets isDue go by the saved setting. The mobile-data cell asks in
        // the same way before opening its strip, and the two have to agree, or the strip would be
        // cut off or leave a gap.
        if (stringPreferenceForName("mobiledata")) pending = booleanPreferenceForName("mobiledata");
        if (UploadSuspendedWarning::isDue(pending))
            return PreferenceCell::Height + MobileNetworkUploadCell::WarningHeight;
    }
    return PreferenceCell::Height;
}

void PreferencesViewController::updateAppearance() {
    // The table may not exist yet, as loadView creates it.
    if (preferencesView) preferencesView->reloadData();
}

// --- Edits ---

std::optional<std::string> PreferencesViewController::stringPreferenceForName(const std::string& name) const {
    auto it = changes_.find(name);
    if (it == changes_.end()) return std::nullopt;
    return it->second;
}

// False covers both a pending "false" and no edit, so a caller that has to tell them apart asks
// stringPreferenceForName first.
bool PreferencesViewController::booleanPreferenceForName(const std::string& name) const {
    auto text = stringPreferenceForName(name);
    return text && PreferencesManager::booleanValue(base::Value(*text)).value_or(false);
}

void PreferencesViewController::preferenceChanged(const std::string& name, const std::string& value) {
    // Stores the value and nothing else, even when it equals the saved one; such an entry stays
    // until the next arrival. Text and switch rows update their own dot, and the chooser follows
    // up with contentChanged.
    changes_[name] = value;
}

void PreferencesViewController::showChooser(std::vector<PickerItemPtr>& list,
                                            std::vector<PickerItemPtr> (*make)(), PreferenceButton& sender) {
    // The list is a member of the screen, built on first use and kept. The chooser takes its own
    // copy, so searching doesn't shorten the kept one.
    if (list.empty()) list = make();
    if (!sender.preference) return;
    pickerController->showChooserWithItems(list, *sender.preference,
                                           stringPreferenceForName(sender.preference->name()));
}

void PreferencesViewController::showTimezoneChooser(PreferenceButton& sender) {
    showChooser(timezones_, &TimeZoneItem::items, sender);
}
void PreferencesViewController::showGenderChooser(PreferenceButton& sender) {
    if (!sender.preference) return;
    // A value none of the three codes stands for ("unspecified") opens on itself, first in the list, rather
    // than on the first gender: the picker then shows what is stored, and nothing changes until a pick.
    auto shown = stringPreferenceForName(sender.preference->name());
    // A pending pick counts before the saved value, in the same order the chooser uses. With
    // neither, shown stays empty and the list opens on its first row.
    if (!shown && sender.preference->value())
        shown = PreferencesManager::textValue(*sender.preference->value());
    if (genders_.empty()) genders_ = GenderItem::items();
    // Works on a copy, so an extra entry doesn't stay in genders_ for the next opening. With
    // "unspecified" stored the copy has four rows and opens on row 0; with "F" it has three and
    // opens on row 1.
    auto list = genders_;
    const bool known = shown && std::any_of(list.begin(), list.end(),
                                            [&](const auto& item) { return item->value() == *shown; });
    if (shown && !known) list.insert(list.begin(), std::make_shared<GenderItem>(*shown));
    pickerController->showChooserWithItems(list, *sender.preference,
                                           stringPreferenceForName(sender.preference->name()));
}
void PreferencesViewController::showStartViewChooser(PreferenceButton& sender) {
    showChooser(startViews_, &StartViewItem::items, sender);
}

void PreferencesViewController::showLocaleChooser(PreferenceButton& sender) {
    // The locale list needs the language its names are shown in, and showChooser takes a maker
    // without arguments, so the steps are written out here.
    if (locales_.empty()) locales_ = LocaleItem::items(preferencesManager().localeForKey("language"));
    if (!sender.preference) return;
    pickerController->showChooserWithItems(locales_, *sender.preference,
                                           stringPreferenceForName(sender.preference->name()));
}

// --- Keyboard ---

void PreferencesViewController::keyboardWillShow(const base::Notification& notification) {
    // Without this return, tapping the search field would run the block below, which hides the
    // chooser being searched.
    if (pickerController->isSearching()) return;  // typing into the chooser keeps it open
    const double keyboard = views::Application::rectFromValue(
                                notification.userInfo.get(views::AppNotification::KeyboardFrameEndKey))
                                .height();
    const base::Value duration =
        notification.userInfo.get(views::AppNotification::KeyboardAnimationDurationKey);
    // A notification without a numeric duration falls back to a quarter of a second.
    views::View::animate(duration.isNumber() ? duration.doubleValue() : 0.25, [this, keyboard] {
        // The resting constant already leaves out the save bar, so just the part of the keyboard
        // above the bar counts: a keyboard of 300 gives -76 - 224 = -300. One no taller than the
        // bar doesn't move the list.
        bottomConstraint->setConstant(bottomMargin - std::max(0.0, keyboard - SaveBarHeight));
        // The chooser gives way to the keyboard, as both come up from the bottom edge.
        pickerConstraint->setPriority(PickerController::HiddenPriority);
        view()->layoutIfNeeded();
    });
}

void PreferencesViewController::keyboardWillHide(const base::Notification&) {
    views::View::animate(0.25, [this] {
        // Goes back to the remembered value instead of undoing the last shift, so it is right even
        // if the keyboard changed height while it was up.
        bottomConstraint->setConstant(bottomMargin);
        view()->layoutIfNeeded();
    });
}

// --- Saving ---

void PreferencesViewController::save() {
    if (changes_.empty()) return;
    // Editing ends and the chooser closes first, so neither is left open while the request runs.
    if (views::Responder* editing = views::Responder::currentFirstResponder())
        editing->resignFirstResponder();
    pickerController->hideChooser();
    auto weak = base::weakSelf(this);
    // Names and values are copied for the callback, because changes_ may hold other edits by the
    // time the answer comes.
    base::Array saved;
    base::Dictionary values;
    for (const auto& [name, value] : changes_) {
        saved.push_back(base::Value(name));
        values.set(name, value);
    }
    preferencesManager().updatePreferences(changes_, [weak, saved, values](bool success) {
        // After a failure the edits are still in changes_, so the user can press Save again. The
        // notice isn't withdrawn on a timer, unlike the one for success.
        if (!success) {
            postNotice("notice-preferences-savefailed", false);
            return;
        }
        postNotice("notice-preferences-saved", true);
        // A notification of its own: "UpdatedCredentials" would cancel the other requests in flight.
        auto me = weak.lock();
        // The notification goes out even if the screen has closed since; its sender is then null,
        // so observers should rely on the names and values it carries.
        base::NotificationCenter::defaultCenter().post(
            PreferencesManager::ChangedNotification, me.get(),
            base::Dictionary{{PreferencesManager::SavedNamesKey, saved},
                             {PreferencesManager::SavedValuesKey, values}});
    });
}

bool PreferencesViewController::doesControllerPreventAction(views::Responder*,
                                                            std::function<void()> completion) {
    // False lets the action go ahead at once. True holds it back, and completion then runs only if
    // the user chooses to leave.
    if (changes_.empty()) return false;
    auto alert = AlertController::alertControllerWithTitle(
        localized("You have unsaved changes"),
        localized("Are you sure you want to leave this view without saving your changes?"), 1);
    // Has no handler: the user stays on the screen and the edits stay pending.
    alert->addAction(AlertAction::actionWithTitle(localized("Cancel"), AlertAction::Cancel));
    auto weak = base::weakSelf(this);
    alert->addAction(AlertAction::actionWithTitle(localized("Leave"), AlertAction::Destructive,
                                                  [completion = std::move(completion)](AlertAction&) {
                                                      // Queued instead of called directly, so the alert's
                                                      // own handling of the tap returns before the screen
                                                      // is left.
                                                      base::DispatchQueue::main()->async(completion);
                                                  }));
    alert->present();
    return true;
}

}  // namespace murvel
