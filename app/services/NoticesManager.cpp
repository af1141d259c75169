/*
 * Holds the in-app notices as an optional list that is rebuilt on each change and then announced
 * as "notices". Posting and suppressing both go through replaceNotices(), entered with the lock
 * held. Apart from the queue, updatedCredentials() runs once at start and again on each
 * credentials notification, to keep the stored first-seen date and the active-account notice in
 * step with the account id.
 */
#include "services/NoticesManager.h"

#include <algorithm>

#include "Vello/Session.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"

namespace murvel {

NoticesManager& NoticesManager::manager() {
    static std::shared_ptr<NoticesManager> shared = make();
    return *shared;
}

// start() waits until the shared pointer owns the object: the weak reference it takes for the
// observer could not be had inside the constructor.
std::shared_ptr<NoticesManager> NoticesManager::make() {
    auto manager = std::make_shared<NoticesManager>(Private{});
    manager->start();
    return manager;
}

NoticesManager::~NoticesManager() = default;

void NoticesManager::start() {
    updatedCredentials();
    auto weak = base::weakSelf(this);
    credentialsToken_ = base::NotificationCenter::defaultCenter().addObserver(
        Session::UpdatedCredentialsNotification, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->updatedCredentials();
        });
}

// The caller must hold the lock. Notices are matched by pointer, not by content. Posting passes
// the same notice for both arguments, so a queued one moves to the end: posting A onto A, B gives
// B, A.
void NoticesManager::replaceNotices(const NoticePtr& without, const NoticePtr& append) {
    std::vector<NoticePtr> next;
    if (notices_) {
        next.reserve(notices_->size() + 1);
        for (const auto& n : *notices_)
            if (n != without) next.push_back(n);
    }
    if (append) next.push_back(append);
    // A suppression on a queue that was never posted to keeps it at nothing.
    if (append || notices_) notices_ = std::move(next);
    didChange("notices");
}

void NoticesManager::postNotice(const NoticePtr& notice) {
    if (!notice) return;
    std::lock_guard guard(lock_);
    replaceNotices(notice, notice);
}

void NoticesManager::suppressNotice(const NoticePtr& notice) {
    std::lock_guard guard(lock_);
    replaceNotices(notice, nullptr);
    // The close block runs after the removal, so if it reads the queue this notice is already
    // gone.
    if (notice && notice->closeBlock()) notice->closeBlock()();
}

void NoticesManager::dismissNoticeAfter(const NoticePtr& notice, double seconds) {
    auto weak = base::weakSelf(this);
    // The timer keeps the notice alive but not the queue; if the queue is gone by then, nothing
    // happens.
    base::DispatchQueue::main()->asyncAfter(seconds, [weak, notice] {
        if (auto self = weak.lock()) self->suppressNotice(notice);
    });
}

std::optional<std::vector<NoticePtr>> NoticesManager::notices() const {
    std::lock_guard guard(lock_);
    return notices_;
}

std::vector<NoticePtr> NoticesManager::noticesForCategory(std::int64_t category) const {
    std::lock_guard guard(lock_);
    // Works on a copy, so adding the active-account notice leaves the queue alone. The search in
    // the result drops that notice's second appearance when it is queued as well.
    std::vector<NoticePtr> all = notices_.value_or(std::vector<NoticePtr>{});
    if (activeAccountNotice_) all.push_back(activeAccountNotice_);
    std::vector<NoticePtr> result;
    for (const auto& n : all)
        if (n->category() == category && std::find(result.begin(), result.end(), n) == result.end())
            result.push_back(n);
    return result;
}

NoticePtr NoticesManager::activeAccountNotice() const {
    std::lock_guard guard(lock_);
    return activeAccountNotice_;
}

void NoticesManager::setActiveAccountNotice(NoticePtr notice) {
    std::lock_guard guard(lock_);
    activeAccountNotice_ = std::move(notice);
}

void NoticesManager::updatedCredentials() {
    bool hasAccount = false;
    if (auto credentials = Session::current().credentials()) {
        auto accountId = credentials->get("accountid");
        // A null id or an empty string counts as no account; a value of another type, such as a
        // number, counts as one.
        hasAccount = !accountId.isNull() && !(accountId.isString() && accountId.stringValue().empty());
    }
    auto& defaults = base::UserDefaults::standard();
    const bool dateStored = !defaults.objectForKey(ObservedUnregisteredDateKey).isNull();
    if (!hasAccount) {
        // Written only when no date is stored, so later runs without an account keep the first
        // date.
        if (!dateStored) {
            defaults.setDouble(ObservedUnregisteredDateKey, base::Clock::current().now());
            defaults.synchronize();
        }
        return;
    }
    NoticePtr held = activeAccountNotice();
    // With no date and no notice there is nothing to undo, which spares observers a needless
    // change.
    if (!dateStored && !held) return;
    // Cleared before the suppression, so the close block and the observers no longer find it as
    // the active notice.
    setActiveAccountNotice(nullptr);
    suppressNotice(held);
    defaults.removeObjectForKey(ObservedUnregisteredDateKey);
    defaults.synchronize();
}

bool NoticesManager::allowsPushNotificationOfKind(const std::string& kind) const {
    std::lock_guard guard(lock_);
    return std::find(filteredPushNotificationKinds_.begin(), filteredPushNotificationKinds_.end(), kind) ==
           filteredPushNotificationKinds_.end();
}

void NoticesManager::addFilteredPushNotificationKind(const std::string& kind) {
    std::lock_guard guard(lock_);
    // A kind added twice is stored twice, but a single removal erases both entries.
    filteredPushNotificationKinds_.push_back(kind);
}

void NoticesManager::removeFilteredPushNotificationKind(const std::string& kind) {
    std::lock_guard guard(lock_);
    std::erase(filteredPushNotificationKinds_, kind);
}

std::vector<std::string> NoticesManager::filteredPushNotificationKinds() const {
    std::lock_guard guard(lock_);
    return filteredPushNotificationKinds_;
}

}  // namespace murvel
