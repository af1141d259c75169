/*
 * Stores and finds one file per user, protocol version and key, with the file work done on the
 * global queue. Saving and clearing are coordinated through a shared lock and a generation number:
 * a write remembers the number current when it was requested, and a removal raises it. Looking up
 * an entry takes no lock; it checks for the file on the caller's thread and reads it in the
 * background.
 */
#include "services/PersistentDataCacheManager.h"

#include <cerrno>
#include <system_error>

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/Log.h"

namespace murvel {

namespace {

// One safe file name: the path-component escaper, which also escapes names made only of dots.
std::string fileName(const std::string& text) {
    return stringByAddingPercentEscapesForNonASCIICharacters(text);
}

// Whose entries: the signed-in user's name; a device signed in without one (no account attached under a
// name) is told apart by its account id, so that one person's mail data is never read back for another.
std::optional<std::string> signedInUser() {
    auto& session = Session::current();
    if (auto name = session.username()) return name;
    return session.userUuid();
}

}  // namespace

PersistentDataCacheManager& PersistentDataCacheManager::getSingletonInstance() {
    // The manager is allocated once and not deleted, so the reference stays valid until the
    // process ends.
    static PersistentDataCacheManager* shared = [] {
        auto* manager = new PersistentDataCacheManager({});
        base::Log::info("[PersistentDataCacheManager]: singleton instance created");
        return manager;
    }();
    return *shared;
}

PersistentDataCacheManager::PersistentDataCacheManager(std::filesystem::path folder)
    : urlPrefix_(std::move(folder)) {}

std::filesystem::path PersistentDataCacheManager::urlPrefix() const {
    // The default folder is worked out on each call instead of being stored, so a change of the
    // caches folder takes effect at the next use.
    if (!urlPrefix_.empty()) return urlPrefix_;
    return base::AppPaths::caches() / ("pdcm-" + std::to_string(LayoutVersion));
}

void PersistentDataCacheManager::removeAllData() {
    std::lock_guard hold(writes_->lock);
    // The number is raised under the same lock that writes hold. A write already running finishes
    // first and its file is then removed with the rest; one still queued finds a different number
    // and gives up.
    ++writes_->generation;
    bool removed = base::Files::removeTree(urlPrefix());
    base::Log::info("[PersistentDataCacheManager]: removed all data (%s)", removed ? "OK" : "nothing kept");
}

std::filesystem::path PersistentDataCacheManager::urlByAddingAccountName(
    const std::optional<std::string>& accountName, const std::string& tarvikVersion,
    const std::string& dataKey) const {
    // User and version are escaped separately and joined by a dot: user "ann" with version "13"
    // gives the folder "ann.13". Without a user the name "(null)" takes its place.
    std::string folder = fileName(accountName.value_or("(null)")) + "." + fileName(tarvikVersion);
    auto path = urlPrefix() / folder / fileName(dataKey);
    base::Log::info("[PersistentDataCacheManager]: URL is '%s'", path.c_str());
    return path;
}

void PersistentDataCacheManager::findDentDataForMail(
    const std::string& key, std::function<void(const std::optional<base::Data>&)> completion) {
    auto path = urlByAddingAccountName(signedInUser(), ProtocolVersion, key);
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // found.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        base::Log::info("[PersistentDataCacheManager]: findDentDataForMail: %s (not found)", key.c_str());
        if (completion) completion(std::nullopt);
        return;
    }
    base::DispatchQueue::global()->async([path, key, completion = std::move(completion)] {
        auto data = base::Files::readFile(path);
        base::DispatchQueue::main()->async([key, data, completion] {
            base::Log::info("[PersistentDataCacheManager]: findDentDataForMail: %s (found)", key.c_str());
            if (completion) completion(data);
        });
    });
}

void PersistentDataCacheManager::cacheDentData(const base::Data& data, const std::string& key,
                                               std::function<void(bool)> done) {
    auto path = urlByAddingAccountName(signedInUser(), ProtocolVersion, key);
    std::uint64_t generation;
    {
        std::lock_guard hold(writes_->lock);
        generation = writes_->generation;
    }
    // The task holds the shared lock and counter rather than the manager, so it can still run
    // after the manager is gone.
    base::DispatchQueue::global()->async(
        [writes = writes_, generation, path, data, key, done = std::move(done)] {
            bool ok = false;
            int number = 0;
            {
                std::lock_guard hold(writes->lock);
                // For example, a write requested at generation 4 that runs after a removal has
                // made it 5 is dropped, and its result stays false.
                if (writes->generation != generation) {
                    base::Log::info(
                        "[PersistentDataCacheManager]: cacheDentData:forMail: %s (dropped: the cache was "
                        "cleared)",
                        key.c_str());
                } else {
                    // The folder has to exist before the file; if it cannot be made, the write is
                    // not tried.
                    ok = base::Files::createDirectories(path.parent_path(), 0700) &&
                         base::Files::writeFileAtomically(path, data, 0600);
                    number = ok ? 0 : errno;
                    base::Log::info("[PersistentDataCacheManager]: cacheDentData:forMail: %s (%s) %d",
                                    key.c_str(), ok ? "OK" : "Failed", number);
                }
            }
            // Called after the lock is released, so the callback may itself clear the cache
            // without deadlocking.
            if (done) done(ok);
        });
}

}  // namespace murvel
