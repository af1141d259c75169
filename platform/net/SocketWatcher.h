// Waits for sockets to become ready, on one background thread for the whole process (poll).
//
// A watch fires once, on the watcher's thread, when its socket is ready for the events it waits for or
// reports an error or a hang-up; then it is gone. The watcher never closes a socket: its owner unwatches it
// first and closes it afterwards (watches are kept by id, so a descriptor number used again later is never
// confused with the old one).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace net {

class SocketWatcher {
public:
    using WatchId = std::uint64_t;  // 0 is never a valid id
    using Callback = std::function<void(short revents)>;

    static SocketWatcher& shared();

    // `events` as for poll (POLLIN, POLLOUT). The callback runs on the watcher's thread.
    WatchId watch(int fd, short events, Callback callback);
    // After this returns the callback is not called any more, unless it is running at that moment.
    void unwatch(WatchId id);

    SocketWatcher();
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

private:
    struct Watch {
        int fd;
        short events;
        Callback callback;
    };
    void run();
    void wake();

    std::mutex mutex_;
    std::map<WatchId, Watch> watches_;
    WatchId nextId_ = 1;
    bool stopping_ = false;
    int wakeFd_ = -1;  // eventfd that interrupts poll when the watch list changes
    std::thread thread_;
};

}  // namespace net
