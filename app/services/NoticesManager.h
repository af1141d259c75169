// The process-wide queue of in-app notices. Anybody posts a notice and later suppresses it (usually 5 s
// later); the notice views observe "notices", sort the queue with Notice::compare and show the last element,
// and suppress the shown notice when the person closes it.
//
// The queue also notes when the installation was first seen without an account ("ObservedUnregisteredDate",
// cleared once an account id is known), and keeps the kinds of push notification not to show.
//
// Posting, suppressing and the push-kind list take the queue's recursive lock; the "notices" change is
// announced under it, on the posting thread, so a close block may post or suppress notices itself. Observers
// that touch the interface hand over to the main queue themselves.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/KeyValueObservable.h"
#include "base/NotificationCenter.h"
#include "model/Notice.h"

namespace murvel {

class NoticesManager : public base::KeyValueObservable, public std::enable_shared_from_this<NoticesManager> {
    struct Private {};

public:
    static constexpr const char* ObservedUnregisteredDateKey = "ObservedUnregisteredDate";

    static NoticesManager& manager();
    // A queue of its own (tests); the shared one is made by manager().
    static std::shared_ptr<NoticesManager> make();
    explicit NoticesManager(Private) {}
    ~NoticesManager();

    // Appends the notice, first removing that very object if it is queued.
    void postNotice(const NoticePtr& notice);
    // Removes that very object (also when it was not queued) and runs its close block, if any.
    void suppressNotice(const NoticePtr& notice);
    // Suppresses the notice `seconds` from now, on the main queue (the usual 5-s lifetime of a notice).
    void dismissNoticeAfter(const NoticePtr& notice, double seconds);

    // The queued notices in posting order; nothing until the first post.
    std::optional<std::vector<NoticePtr>> notices() const;
    // Queued notices (and the active-account notice) of one category of notice views; no defined order.
    std::vector<NoticePtr> noticesForCategory(std::int64_t category) const;

    NoticePtr activeAccountNotice() const;
    void setActiveAccountNotice(NoticePtr notice);

    // Notes or clears "ObservedUnregisteredDate" from the login controller's account id.
    void updatedCredentials();

    bool allowsPushNotificationOfKind(const std::string& kind) const;
    void addFilteredPushNotificationKind(const std::string& kind);
    void removeFilteredPushNotificationKind(const std::string& kind);  // every equal entry
    std::vector<std::string> filteredPushNotificationKinds() const;

private:
    void start();
    void replaceNotices(const NoticePtr& without, const NoticePtr& append);

    mutable std::recursive_mutex lock_;
    std::optional<std::vector<NoticePtr>> notices_;
    NoticePtr activeAccountNotice_;
    std::vector<std::string> filteredPushNotificationKinds_;
    base::ObserverToken credentialsToken_;
};

}  // namespace murvel
