/*
 * Runs a poll loop on its own thread and hands each ready socket's events to a one-shot callback.
 * watch() and unwatch() edit the map under the mutex, then write to an eventfd so that the loop
 * rebuilds its descriptor list. Callbacks run with the mutex released, so they may add or remove
 * watches.
 */
#include "net/SocketWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/Assert.h"

namespace net {

SocketWatcher& SocketWatcher::shared() {
    // Lives as long as the process: callbacks may still be posting work while static objects go away.
    static SocketWatcher* watcher = new SocketWatcher();
    return *watcher;
}

SocketWatcher::SocketWatcher() {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    MURVEL_ASSERT(wakeFd_ >= 0, "cannot create the socket watcher's event descriptor");
    // Started last, since run() polls the event descriptor at once.
    thread_ = std::thread([this] { run(); });
}

SocketWatcher::~SocketWatcher() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    // The flag must be set before the wake, and the descriptor closed only after the join, because
    // the loop still uses it.
    wake();
    thread_.join();
    ::close(wakeFd_);
}

SocketWatcher::WatchId SocketWatcher::watch(int fd, short events, Callback callback) {
    WatchId id;
    {
        std::lock_guard guard(mutex_);
        id = nextId_++;
        watches_.emplace(id, Watch{fd, events, std::move(callback)});
    }
    // The callback may run before this method has returned the id.
    wake();
    return id;
}

void SocketWatcher::unwatch(WatchId id) {
    Callback dropped;  // destroyed outside the lock
    {
        std::lock_guard guard(mutex_);
        auto found = watches_.find(id);
        if (found == watches_.end()) return;
        dropped = std::move(found->second.callback);
        watches_.erase(found);
    }
    wake();
}

// Wakes add up in the eventfd's counter: three before a read still cause one pass. One sent just
// before poll starts is kept and ends that poll at once.
void SocketWatcher::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void SocketWatcher::run() {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        // Slot 0 is the wake descriptor, so fds[i] belongs to ids[i - 1].
        fds.push_back({wakeFd_, POLLIN, 0});
        {
            std::lock_guard guard(mutex_);
            if (stopping_) return;
            for (auto& [id, w] : watches_) {
                fds.push_back({w.fd, w.events, 0});
                ids.push_back(id);
            }
        }
        int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            MURVEL_ASSERT(false, "poll failed in the socket watcher");
        }
        if (fds[0].revents) {
            std::uint64_t count;
            // Resets the counter; left unread, it would make every later poll return immediately.
            [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // Any bit counts, because poll reports errors and hang-ups even when they were not
            // requested.
            if (!fds[i].revents) continue;
            Callback callback;
            {
                std::lock_guard guard(mutex_);
                auto found = watches_.find(ids[i - 1]);
                if (found == watches_.end()) continue;  // unwatched meanwhile
                callback = std::move(found->second.callback);
                watches_.erase(found);
            }
            callback(fds[i].revents);
        }
    }
}

}  // namespace net
