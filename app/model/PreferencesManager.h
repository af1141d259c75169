// The person's settings, which live on the backend: fetched with "preferences", held in memory as groups of
// visible items for the settings screen and as name -> item tables for everybody else, changed by posting the
// edited items back (the list is then read back). Every list received posts "PreferencesChangedNotification"
// and reaches the start-up checkpoint "preferencesLoaded"; loadState() says the same to whoever comes later.
//
// "mobiledata" has a local mirror (the user-defaults bool "mobiledata") that wins over the backend's value.
//
// A failed fetch is not left standing: it is retried with a growing delay (2 s doubling up to 60 s), and at
// once on activation and on new credentials, so that start-up always reaches "preferencesLoaded" once the
// backend answers. A fetch that gets no answer at all is abandoned after 120 s and retried the same way.
//
// Answers are applied on the HTTP callback queue under the manager's lock; the notification, the checkpoint
// and the retries run on the main queue. Readers may call from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "Vello/AnswerDelivery.h"
#include "views/AppNotification.h"

#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/KeyValueObservable.h"
#include "base/Locale.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"

namespace murvel {

class PreferenceItem {
public:
    explicit PreferenceItem(base::Dictionary values) : values_(std::move(values)) {}
    const base::Dictionary& values() const { return values_; }
    std::string name() const;
    std::optional<base::Value> value() const;
    std::optional<std::string> type() const;
    std::optional<std::string> displayName() const;
    friend bool operator==(const PreferenceItem& a, const PreferenceItem& b) { return a.name() == b.name(); }

private:
    base::Dictionary values_;
};

class PreferenceGroup {
public:
    // Group id and name from the first item of the group.
    explicit PreferenceGroup(const base::Dictionary& firstItem);
    void addPreference(PreferenceItem item) { preferences_.push_back(std::move(item)); }
    std::int64_t groupId() const { return groupId_; }
    const std::string& groupName() const { return groupName_; }
    const std::vector<PreferenceItem>& preferences() const { return preferences_; }
    friend bool operator==(const PreferenceGroup& a, const PreferenceGroup& b) {
        return a.groupId_ == b.groupId_;
    }

private:
    std::int64_t groupId_ = 0;
    std::string groupName_;
    std::vector<PreferenceItem> preferences_;
};

class PreferencesManager : public base::KeyValueObservable,
                           public std::enable_shared_from_this<PreferencesManager> {
public:
    static constexpr const char* ChangedNotification = "PreferencesChangedNotification";
    // A save on the settings screen posts ChangedNotification with the names of the saved items under this
    // key of its user info; a list fetched carries none.
    static constexpr const char* SavedNamesKey = "saved";
    // ... and the saved values by name under this one.
    static constexpr const char* SavedValuesKey = "values";
    // The value a save notification gives the preference `name`; none when the save did not touch it.
    static std::optional<std::string> savedValue(const base::Notification& notification,
                                                 const std::string& name);
    // Whether the notification tells of a save that touched a preference under which the backend makes the
    // archive's content (every one but the mobile-data switch and the start view), so the screens showing
    // that content load it again.
    static bool savedContentPreferences(const base::Notification& notification);
    static constexpr const char* ApplicationDidBecomeActive = views::AppNotification::DidBecomeActive;

    // The shared instance, made (and fetching) on first use.
    static PreferencesManager& manager();
    // A separate instance that fetches at once and follows activation and new credentials (tests).
    static std::shared_ptr<PreferencesManager> make();
    ~PreferencesManager();

    void fetch();
    // name -> new value text. Posts the visible items whose value changes (possibly none), then reads the
    // list back. The completion runs once, on the main queue: YES on success, NO on failure, not for an
    // invalid session (the request is sent again on the new session and completes then).
    void updatePreferences(const std::map<std::string, std::string>& changes,
                           std::function<void(bool success)> completion = nullptr);

    // Visible items only.
    std::optional<base::Value> preferenceValueForKey(const std::string& name) const;
    std::optional<std::string> stringForKey(const std::string& name) const;
    bool booleanForKey(const std::string& name) const;
    // Hidden items included.
    std::string stringForKey(const std::string& name, const std::string& defaultValue) const;
    bool booleanForKey(const std::string& name, bool defaultValue) const;
    base::Locale localeForKey(const std::string& name) const;

    base::Dictionary overrideWithLocalSetting(base::Dictionary item) const;
    bool updateLocalSettingWithKey(const std::string& name, const base::Value& value);

    base::Dictionary rawPreferencesFromResponse(const base::Value& response) const;
    std::vector<PreferenceGroup> preferenceGroupsFromJSON(const base::Value& response) const;
    static std::map<std::string, PreferenceItem> preferencesFromGroups(
        const std::vector<PreferenceGroup>& groups);

    std::vector<PreferenceGroup> groups() const;
    std::map<std::string, PreferenceItem> preferences() const;
    base::Dictionary rawPreferences() const;
    bool isFetching() const;

    // Where the list stands, for whoever comes after its notification may have gone by: a list came (it
    // stays until the next one replaces it), none yet and the last fetch failed (a retry is due), or none
    // yet and a fetch is under way or waits for a session. An expired session is not a failure: the fetch
    // goes again on the new session.
    enum class LoadState { Waiting, Loaded, Failed };
    LoadState loadState() const;
    // Why the last fetch failed, while no list came after it; nothing otherwise.
    std::optional<std::string> lastFailure() const;
    // The account's profile as the sign-in named it (for example "legacy"); none until one is known.
    std::optional<std::string> accountProfile() const;
    void setAccountProfile(std::optional<std::string> profile);

    // The truth value of a preference value: numbers non-zero; texts beginning (after white space) with
    // Y, y, T, t or a digit 1-9 (after an optional sign and zeros); nothing for other kinds.
    static std::optional<bool> booleanValue(const base::Value& value);
    // A preference value as text (numbers in decimal, booleans "true"/"false").
    static std::string textValue(const base::Value& value);

private:
    PreferencesManager() = default;
    void start();
    void applyResponse(const JSONVelloRetriever::Ptr& request);
    void fetchFailed(const JSONVelloRetriever* request, std::string reason);
    void finishUpdate(const StringVelloRetriever* request);
    const PreferenceItem* visibleItem(const std::string& name) const;

    mutable std::recursive_mutex lock_;
    std::vector<PreferenceGroup> groups_;
    std::map<std::string, PreferenceItem> preferences_;
    base::Dictionary rawPreferences_;
    std::optional<std::string> accountProfile_;
    RequestSlot<JSONVelloRetriever> retriever_;
    RequestSlot<StringVelloRetriever> updater_;
    int failures_ = 0;
    unsigned generation_ = 0;
    bool loaded_ = false;
    std::optional<std::string> lastFailure_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
