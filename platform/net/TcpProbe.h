// Asks whether a host accepts TCP connections on a port, without blocking any thread that matters.
//
// start() resolves the host name on a background queue, then connects to its addresses in turn, each with a
// non-blocking connect whose outcome the SocketWatcher's thread sees. The completion runs once, on the main
// queue: true as soon as a connection is established, false when every address refuses or fails, when the
// name does not resolve, when no socket can be made, or when `timeoutSeconds` pass on base::Clock first.
// The connection is closed as soon as the outcome is known; nothing is sent on it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "net/SocketWatcher.h"

namespace net {

class TcpProbe : public std::enable_shared_from_this<TcpProbe> {
    struct Private {};

public:
    using Completion = std::function<void(bool connected)>;

    static std::shared_ptr<TcpProbe> create(std::string host, int port);
    TcpProbe(Private, std::string host, int port);
    ~TcpProbe();
    TcpProbe(const TcpProbe&) = delete;
    TcpProbe& operator=(const TcpProbe&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // From any thread; only the first call starts anything.
    void start(double timeoutSeconds, Completion completion);
    bool isFinished() const;

private:
    void resolve();
    void connectNext();
    void connectFinished(std::uint64_t attempt);
    void finish(bool connected);
    // Stops watching and closes the current socket (lock held).
    void closeSocketLocked();

    const std::string host_;
    const int port_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool finished_ = false;
    Completion completion_;
    std::vector<sockaddr_storage> addresses_;
    std::vector<socklen_t> addressLengths_;
    size_t nextAddress_ = 0;
    int fd_ = -1;
    std::uint64_t attempt_ = 0;  // counts the connects made, so that a late report of an old one is ignored
    SocketWatcher::WatchId watch_ = 0;
    base::Clock::WorkId timeout_ = 0;
};

}  // namespace net
