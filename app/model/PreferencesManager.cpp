/*
 * Keeps the person's preferences as the backend last sent them and lets any thread read them under
 * one lock. fetch() sends the request, applyResponse() rebuilds the tables from the answer, and a
 * block on the main queue then frees the request slot and announces the change. A failure or
 * time-out goes to fetchFailed(), which schedules another fetch after a growing delay. Updates do
 * not touch the tables: the changed items are sent, and the tables follow from the fetch after it.
 * The raw table holds hidden preferences too, while the groups and the table made from them hold
 * only visible ones.
 */
#include "model/PreferencesManager.h"

#include <algorithm>
#include <cctype>

#include "Vello/AnswerDelivery.h"
#include "Vello/DataRetriever.h"
#include "Vello/ErrorReporter.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"

namespace murvel {

namespace {

constexpr const char* MobileData = "mobiledata";
constexpr double FetchTimeout = 120;
constexpr double MaxRetryDelay = 60;

// Nothing means the key was never stored on this device, which callers must tell apart from a
// stored false.
std::optional<bool> localBool(const std::string& key) {
    auto value = base::UserDefaults::standard().objectForKey(key);
    if (value.isNull()) return std::nullopt;
    return value.boolValue();
}

std::optional<std::int64_t> integerValue(const base::Value* value) {
    if (!value) return std::nullopt;
    if (const auto* whole = value->getInt()) return *whole;
    if (const auto* number = value->getDouble()) {
        // Truncated; a number no 64-bit integer holds (1e30, NaN) is no id.
        if (!(*number > -9.2233720368547758e18 && *number < 9.2233720368547758e18)) return std::nullopt;
        return static_cast<std::int64_t>(*number);
    }
    if (const auto* text = value->getString()) {
        try {
            // stoll reads the leading number, so "12abc" gives 12. It throws when there are no
            // digits or the number does not fit, and both give nothing.
            return std::stoll(*text);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// --- Items and groups ---

std::string PreferenceItem::name() const {
    const auto* name = values_.getString("name");
    return name ? *name : std::string();
}

std::optional<base::Value> PreferenceItem::value() const {
    const auto* value = values_.find("value");
    return value ? std::optional<base::Value>(*value) : std::nullopt;
}

std::optional<std::string> PreferenceItem::type() const {
    const auto* type = values_.getString("type");
    return type ? std::optional<std::string>(*type) : std::nullopt;
}

std::optional<std::string> PreferenceItem::displayName() const {
    const auto* name = values_.getString("displayName");
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The first item seen of a group supplies its id and name; the group names of later items are not
// read. An item without a readable id belongs to group 0.
PreferenceGroup::PreferenceGroup(const base::Dictionary& firstItem)
    : groupId_(integerValue(firstItem.find("groupId")).value_or(0)) {
    if (const auto* name = firstItem.getString("groupName")) groupName_ = *name;
}

// --- Hooks and instances ---

PreferencesManager& PreferencesManager::manager() {
    static std::shared_ptr<PreferencesManager> shared = make();
    return *shared;
}

std::shared_ptr<PreferencesManager> PreferencesManager::make() {
    auto manager = std::shared_ptr<PreferencesManager>(new PreferencesManager());
    // Called only once a shared_ptr owns the manager, because start() takes a weak reference to it
    // and the constructor could not.
    manager->start();
    return manager;
}

PreferencesManager::~PreferencesManager() {
    observers_.clear();
    retriever_.observation.cancel();
    updater_.observation.cancel();
}

void PreferencesManager::start() {
    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();
    // Coming to the foreground and getting new credentials both lead to a fetch. The observers
    // hold the manager weakly, so registering them does not keep it alive.
    for (const char* name : {ApplicationDidBecomeActive, Session::UpdatedCredentialsNotification})
        observers_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->fetch();
        }));
    fetch();
}

// --- Fetching ---

void PreferencesManager::fetch() {
    std::unique_lock guard(lock_);
    // One fetch at a time: a call made while the slot is filled is dropped, not queued.
    if (retriever_.request) return;
    auto request = BackendCommands::preferences();
    auto weak = base::weakSelf(this);
    // Used only for comparison and never dereferenced, so it may outlive the request.
    const JSONVelloRetriever* identity = request.get();
    retriever_.observation = deliverOnAnswerQueue(request, weak, &PreferencesManager::applyResponse);
    retriever_.request = request;
    // The number tells the timer below whether its own fetch is still running. The pointer alone
    // is not enough, since a later request may be allocated at the same address. If fetch 5 has
    // ended, the counter is at 6 or more and its timer does nothing.
    const unsigned generation = ++generation_;
    base::DispatchQueue::main()->asyncAfter(FetchTimeout, [weak, identity, generation] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->lock_);
            if (self->generation_ != generation) return;
        }
        self->fetchFailed(identity, "no answer in " + std::to_string(int(FetchTimeout)) + " s");
    });
    // Started outside the lock: a request may post notifications as it starts (an expired session), and
    // their observers may take the lock on another thread while this one waits for the list they are in.
    guard.unlock();
    request->fetch();
}

void PreferencesManager::fetchFailed(const JSONVelloRetriever* request, std::string reason) {
    double delay;
    RequestSlot<JSONVelloRetriever> ended;  // ended after the lock is released: its delivery takes the lock
    {
        std::lock_guard guard(lock_);
        // The answer and the time-out can both arrive for one request. The first to take it out of
        // the slot decides, and the other ends here without scheduling a second retry.
        if (retriever_.request.get() != request) return;  // already answered or replaced
        if (!reason.empty()) lastFailure_ = std::move(reason);
        ended = std::exchange(retriever_, {});
        ++generation_;
        // The wait doubles with each failure in a row: 2, 4, 8, 16 and 32 seconds, then 64 cut to
        // 60. Limiting the shift to 5 keeps it from overflowing however many failures follow.
        delay = std::min(MaxRetryDelay, double(2 << std::min(failures_, 5)));
        ++failures_;
    }
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(delay, [weak] {
        // The retry is an ordinary fetch(), so it does nothing if another fetch has started during
        // the wait.
        if (auto self = weak.lock()) self->fetch();
    });
}

void PreferencesManager::applyResponse(const JSONVelloRetriever::Ptr& request) {
    auto response = request->response();
    if (!response) {
        // A failure (reported by the request layer; an expired session never ends here: the request is sent
        // again on the new one), or an answer that does not read as JSON: fetched again after the back-off,
        // not only at the fetch's time-out.
        std::string reason = "no answer";
        if (request->didReceiveData()) {
            ErrorReporter::reportErrorInFunction(__func__, __FILE__, __LINE__, nullptr, std::nullopt,
                                                 "Malformed preferences answer: not JSON");
            reason = "an answer that is not JSON";
        } else if (auto failure = request->failure(); failure && failure->status) {
            reason = "status " + std::to_string(failure->status);
        }
        fetchFailed(request.get(), std::move(reason));
        return;
    }
    if (!response->getArray()) {
        // Not the list of preferences: reported, and fetched again after the back-off like any failure.
        ErrorReporter::reportErrorInFunction(__func__, __FILE__, __LINE__, nullptr, std::nullopt,
                                             "Malformed preferences answer: not a list of preferences");
        fetchFailed(request.get(), "an answer that is not a list of preferences");
        return;
    }
    {
        std::lock_guard guard(lock_);
        // An answer that comes after the time-out has given up on its request is dropped here,
        // before it can replace anything.
        if (retriever_.request != request) return;
        // All three tables change under one hold of the lock, so a reader sees either the old
        // answer or the new one. The last table is derived from the groups and must be built after
        // them.
        rawPreferences_ = rawPreferencesFromResponse(*response);
        groups_ = preferenceGroupsFromJSON(*response);
        preferences_ = preferencesFromGroups(groups_);
        // loadState() tests this before the last failure, so a refresh that fails after a good
        // load still reads as loaded.
        loaded_ = true;
        lastFailure_.reset();
    }
    didChange("groups");
    didChange("preferences");
    auto weak = base::weakSelf(this);
    const JSONVelloRetriever* identity = request.get();
    // The request stays in its slot until this block runs, so isFetching() remains true and
    // fetch() starts nothing in between. If the time-out empties the slot first, the comparison
    // fails and nothing is announced.
    base::DispatchQueue::main()->async([weak, identity] {
        auto self = weak.lock();
        if (!self) return;
        RequestSlot<JSONVelloRetriever> ended;
        {
            std::lock_guard guard(self->lock_);
            if (self->retriever_.request.get() != identity) return;
            ended = std::exchange(self->retriever_, {});
            ++self->generation_;
            // Only a completed load resets the back-off, so the next failure waits 2 seconds
            // again.
            self->failures_ = 0;
        }
        ended.reset();
        // Posted with the lock released and the slot empty, so an observer can read the new values
        // or start another fetch.
        base::NotificationCenter::defaultCenter().post(ChangedNotification,
                                                       base::NotificationSender(self->shared_from_this()));
        CheckPointSupervisor::getSingletonInstance().setCheckPointReached("preferencesLoaded");
    });
}

std::optional<std::string> PreferencesManager::savedValue(const base::Notification& notification,
                                                          const std::string& name) {
    if (notification.name != ChangedNotification) return std::nullopt;
    // The notification posted after a fetch is sent without saved values, so it gives nothing
    // here.
    auto values = notification.userInfo.getDictionary(SavedValuesKey);
    if (!values) return std::nullopt;
    const base::String* value = values->getString(name);
    if (!value) return std::nullopt;
    return value->str();
}

bool PreferencesManager::savedContentPreferences(const base::Notification& notification) {
    if (notification.name != ChangedNotification) return false;
    auto names = notification.userInfo.getArray(SavedNamesKey);
    if (!names) return false;
    // One name outside the two exceptions is enough: "mobiledata" with "language" gives true,
    // "startview" alone gives false, and so does an empty list.
    for (const auto& name : *names) {
        const std::string text = name.stringValue();
        if (text != "mobiledata" && text != "startview") return true;
    }
    return false;
}

bool PreferencesManager::isFetching() const {
    std::lock_guard guard(lock_);
    return retriever_.request != nullptr;
}

PreferencesManager::LoadState PreferencesManager::loadState() const {
    std::lock_guard guard(lock_);
    if (loaded_) return LoadState::Loaded;
    return lastFailure_ ? LoadState::Failed : LoadState::Waiting;
}

std::optional<std::string> PreferencesManager::lastFailure() const {
    std::lock_guard guard(lock_);
    return lastFailure_;
}

// --- Updating ---

void PreferencesManager::updatePreferences(const std::map<std::string, std::string>& changes,
                                           std::function<void(bool)> completion) {
    base::Array list;
    // The loop runs over a copy, so the lock is not held meanwhile. A change whose name is not
    // among the visible preferences is ignored.
    for (const auto& [name, item] : preferences()) {
        auto change = changes.find(name);
        if (change == changes.end()) continue;
        auto current = item.value();
        // Compared as text, so a stored boolean true and the change "true" count as equal and are
        // not sent.
        if (current && textValue(*current) == change->second) continue;
        if (updateLocalSettingWithKey(name, base::Value(change->second))) continue;
        // The whole item is sent back with only its value replaced, and the value is always sent
        // as text.
        base::Dictionary copy = item.values();
        copy.set("value", change->second);
        list.push_back(std::move(copy));
    }
    // An empty list is sent as well, so the completion still waits for the backend when nothing
    // has changed.
    auto request = BackendCommands::updatePreferences(list);
    // Shared by all copies of the block below. The first call takes the completion out, so a
    // second finds nothing to run, as does a caller who passed none.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(completion));
    auto complete = [once](bool success) {
        if (auto block = std::exchange(*once, nullptr)) block(success);
    };
    auto weak = base::weakSelf(this);
    {
        std::lock_guard guard(lock_);
        // Whether the update is still the current one is decided under the lock, in finishUpdate().
        updater_.observation = deliverOnMain(
            request, weak, anyAnswer,
            [complete](PreferencesManager& self, const std::shared_ptr<StringVelloRetriever>& r) {
                // Success means that an answer with text arrived. The caller hears of it before
                // the new fetch starts, so the tables may still hold the old values at that
                // moment.
                complete(r->response().has_value());
                self.finishUpdate(r.get());
            });
        updater_.request = request;
    }
    request->fetch();
}

void PreferencesManager::finishUpdate(const StringVelloRetriever* request) {
    {
        std::lock_guard guard(lock_);
        // Only the update still in the slot leads to a fetch; one that was replaced by a later
        // update ends here.
        if (updater_.request.get() != request) return;
        updater_.reset();
    }
    fetch();
}

// --- Reading ---

const PreferenceItem* PreferencesManager::visibleItem(const std::string& name) const {
    auto found = preferences_.find(name);
    return found == preferences_.end() ? nullptr : &found->second;
}

std::optional<base::Value> PreferencesManager::preferenceValueForKey(const std::string& name) const {
    std::lock_guard guard(lock_);
    const auto* item = visibleItem(name);
    return item ? item->value() : std::nullopt;
}

std::optional<std::string> PreferencesManager::stringForKey(const std::string& name) const {
    auto value = preferenceValueForKey(name);
    return value ? std::optional<std::string>(textValue(*value)) : std::nullopt;
}

bool PreferencesManager::booleanForKey(const std::string& name) const {
    auto value = preferenceValueForKey(name);
    return value ? booleanValue(*value).value_or(false) : false;
}

// Unlike the form without a default, this reads the raw table, so it also finds hidden
// preferences. The default is used when the item or its value is missing, not when the value is an
// empty text.
std::string PreferencesManager::stringForKey(const std::string& name, const std::string& defaultValue) const {
    std::lock_guard guard(lock_);
    auto item = rawPreferences_.getDictionary(name);
    const auto* value = item ? item->find("value") : nullptr;
    return value ? textValue(*value) : defaultValue;
}

bool PreferencesManager::booleanForKey(const std::string& name, bool defaultValue) const {
    std::lock_guard guard(lock_);
    auto item = rawPreferences_.getDictionary(name);
    const auto* value = item ? item->find("value") : nullptr;
    // The default also stands in for a value of another kind, such as a list. A text never falls
    // back to it: "abc" reads as false even when the default is true.
    return value ? booleanValue(*value).value_or(defaultValue) : defaultValue;
}

base::Locale PreferencesManager::localeForKey(const std::string& name) const {
    auto value = stringForKey(name);
    return value && !value->empty() ? base::Locale(*value) : base::Locale::current();
}

// A choice stored on this device wins over the backend's value. Both the raw table and the groups
// pass their items through here, so they agree on it.
base::Dictionary PreferencesManager::overrideWithLocalSetting(base::Dictionary item) const {
    const auto* name = item.getString("name");
    if (name && *name == MobileData)
        if (auto local = localBool(MobileData)) item.set("value", *local ? "true" : "false");
    return item;
}

bool PreferencesManager::updateLocalSettingWithKey(const std::string& name, const base::Value& value) {
    // The choice is stored on the device, and the false returned below makes updatePreferences()
    // send it to the backend as well.
    if (name == MobileData)
        base::UserDefaults::standard().setBool(MobileData, booleanValue(value).value_or(false));
    return false;
}

// --- Tables ---

base::Dictionary PreferencesManager::rawPreferencesFromResponse(const base::Value& response) const {
    base::Dictionary table;
    const auto* list = response.getArray();
    if (!list) return table;
    for (const auto& element : *list) {
        const auto* item = element.getDictionary();
        const auto* name = item ? item->getString("name") : nullptr;
        // Elements that are no objects or have no name are skipped. The hidden mark is not looked
        // at, which is why the raw table is the fuller one.
        if (name) table.set(*name, overrideWithLocalSetting(*item));
    }
    return table;
}

std::vector<PreferenceGroup> PreferencesManager::preferenceGroupsFromJSON(const base::Value& response) const {
    std::vector<PreferenceGroup> groups;
    const auto* list = response.getArray();
    if (!list) return groups;
    for (const auto& element : *list) {
        const auto* item = element.getDictionary();
        if (!item || !item->getString("name")) continue;
        const std::int64_t id = integerValue(item->find("groupId")).value_or(0);
        // Groups stand in the order their ids first appear, and items keep their order within
        // them: ids 2, 1, 2 give group 2 with two items, then group 1.
        auto group =
            std::find_if(groups.begin(), groups.end(), [id](const auto& g) { return g.groupId() == id; });
        // The group is made before the hidden mark is checked, so a hidden first item can still
        // give it its name.
        if (group == groups.end()) group = groups.insert(groups.end(), PreferenceGroup(*item));
        const auto* hidden = item->find("hidden");
        // An item is left out only when its mark reads as true; a missing or unreadable mark
        // leaves it visible.
        if (!(hidden && booleanValue(*hidden).value_or(false)))
            group->addPreference(PreferenceItem(overrideWithLocalSetting(*item)));
    }
    // Removes groups whose items were all hidden.
    std::erase_if(groups, [](const PreferenceGroup& g) { return g.preferences().empty(); });
    return groups;
}

std::map<std::string, PreferenceItem> PreferencesManager::preferencesFromGroups(
    const std::vector<PreferenceGroup>& groups) {
    std::map<std::string, PreferenceItem> table;
    // If a name occurs twice, the later one wins, counted in group order and not in the order of
    // the answer.
    for (const auto& group : groups)
        for (const auto& item : group.preferences()) table.insert_or_assign(item.name(), item);
    return table;
}

// This and the two getters below return copies made under the lock, so the caller's data does not
// change when the next answer replaces the tables.
std::vector<PreferenceGroup> PreferencesManager::groups() const {
    std::lock_guard guard(lock_);
    return groups_;
}

std::map<std::string, PreferenceItem> PreferencesManager::preferences() const {
    std::lock_guard guard(lock_);
    return preferences_;
}

base::Dictionary PreferencesManager::rawPreferences() const {
    std::lock_guard guard(lock_);
    return rawPreferences_;
}

// --- Values ---

std::optional<bool> PreferencesManager::booleanValue(const base::Value& value) {
    if (value.isBool()) return *value.getBool();
    // Any number but zero is true, so the number 0.5 is true although the text "0.5" is not.
    if (value.isNumber()) return value.doubleValue() != 0;
    const auto* text = value.getString();
    if (!text) return std::nullopt;
    std::size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
    // Blank text counts as false, not as unreadable.
    if (i == text->size()) return false;
    char c = (*text)[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < text->size() && (*text)[i] == '0') ++i;
    // After one sign and any zeros, a digit from 1 to 9 makes the text true: "007" and "-1" are
    // true, while "0", "no", "on" and "0.5" are false.
    return i < text->size() && (*text)[i] >= '1' && (*text)[i] <= '9';
}

std::string PreferencesManager::textValue(const base::Value& value) {
    if (const auto* text = value.getString()) return *text;
    if (value.isBool()) return *value.getBool() ? "true" : "false";
    if (value.isNumber()) return BackendCommands::number(value.doubleValue());
    // What is left, such as a list or an object, is given as JSON, or as empty text if it cannot
    // be written.
    return base::Json::write(value).value_or("");
}

std::optional<std::string> PreferencesManager::accountProfile() const {
    std::lock_guard guard(lock_);
    return accountProfile_;
}

// Kept apart from the fetched tables: a new answer from the backend does not alter it.
void PreferencesManager::setAccountProfile(std::optional<std::string> profile) {
    std::lock_guard guard(lock_);
    accountProfile_ = std::move(profile);
}

}  // namespace murvel
