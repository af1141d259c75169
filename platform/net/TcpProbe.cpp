/*
 * Each stage hands over to the next through a queue. start() posts resolve() to the global queue;
 * it fills the address list and calls connectNext(), and a pending connect comes back through
 * connectFinished() on the main queue, which finishes or moves to the next address. Every outcome,
 * the time-out included, ends in finish(), where finished_ lets only the first one through. mutex_
 * guards all the changing state, and the queued blocks hold a shared_ptr that keeps the probe
 * alive meanwhile.
 */
#include "net/TcpProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/DispatchQueue.h"

namespace net {

std::shared_ptr<TcpProbe> TcpProbe::create(std::string host, int port) {
    return std::make_shared<TcpProbe>(Private{}, std::move(host), port);
}

TcpProbe::TcpProbe(Private, std::string host, int port) : host_(std::move(host)), port_(port) {}

TcpProbe::~TcpProbe() {
    std::lock_guard guard(mutex_);
    closeSocketLocked();
}

bool TcpProbe::isFinished() const {
    std::lock_guard guard(mutex_);
    return finished_;
}

void TcpProbe::start(double timeoutSeconds, Completion completion) {
    auto self = shared_from_this();
    {
        std::lock_guard guard(mutex_);
        if (started_) return;
        started_ = true;
        completion_ = std::move(completion);
        timeout_ = base::Clock::current().schedule(timeoutSeconds, base::DispatchQueue::main(),
                                                   [self] { self->finish(false); });
    }
    // A port such as 70000 fails without a lookup, but still through the queue, so the completion
    // does not run inside start().
    if (host_.empty() || port_ <= 0 || port_ > 65535) {
        base::DispatchQueue::main()->async([self] { self->finish(false); });
        return;
    }
    // Name resolution may take long: never on the main thread.
    base::DispatchQueue::global()->async([self] { self->resolve(); });
}

void TcpProbe::resolve() {
    if (isFinished()) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    auto service = std::to_string(port_);
    // The lock is taken only after the lookup returns, so a time-out can finish the probe
    // meanwhile. A failed lookup leaves the list empty, and connectNext() then reports false.
    if (::getaddrinfo(host_.c_str(), service.c_str(), &hints, &list) == 0) {
        std::lock_guard guard(mutex_);
        for (auto* a = list; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            sockaddr_storage storage{};
            std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
            addresses_.push_back(storage);
            addressLengths_.push_back(a->ai_addrlen);
        }
    }
    if (list) ::freeaddrinfo(list);
    connectNext();
}

void TcpProbe::connectNext() {
    auto self = shared_from_this();
    std::unique_lock lock(mutex_);
    while (!finished_ && nextAddress_ < addresses_.size()) {
        // An address that failed at once left its socket in fd_; it is closed here before the next
        // one replaces it.
        closeSocketLocked();
        size_t index = nextAddress_++;
        auto& address = addresses_[index];
        int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        fd_ = fd;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLengths_[index]) == 0) {
            lock.unlock();
            base::DispatchQueue::main()->async([self] { self->finish(true); });
            return;
        }
        if (errno != EINPROGRESS) continue;  // refused at once: the next address
        auto attempt = ++attempt_;
        // The callback only posts, taking no lock on the watcher's thread. Even if it fires at
        // once, connectFinished() has to wait for mutex_ and so finds watch_ already set.
        watch_ = SocketWatcher::shared().watch(fd, POLLOUT, [self, attempt](short) {
            base::DispatchQueue::main()->async([self, attempt] { self->connectFinished(attempt); });
        });
        return;
    }
    if (finished_) return;
    closeSocketLocked();
    lock.unlock();
    base::DispatchQueue::main()->async([self] { self->finish(false); });
}

void TcpProbe::connectFinished(std::uint64_t attempt) {
    int error = 0;
    {
        std::lock_guard guard(mutex_);
        if (finished_ || attempt != attempt_) return;  // an attempt given up meanwhile
        watch_ = 0;                                    // the watch fired and is gone
        socklen_t length = sizeof error;
        // Writable means only that the connect has ended. SO_ERROR tells how: 0 for connected,
        // otherwise an error such as ECONNREFUSED.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
    if (error == 0) {
        finish(true);
    } else {
        connectNext();
    }
}

void TcpProbe::finish(bool connected) {
    auto self = shared_from_this();  // the last reference may go with the scheduled time-out
    Completion completion;
    {
        std::lock_guard guard(mutex_);
        if (finished_) return;
        finished_ = true;
        closeSocketLocked();
        if (timeout_) base::Clock::current().cancel(timeout_);
        timeout_ = 0;
        // Moved out so that it runs after the lock is released; it may then call isFinished(),
        // which takes the same mutex.
        completion = std::move(completion_);
    }
    if (completion) completion(connected);
}

void TcpProbe::closeSocketLocked() {
    // The watch goes before the descriptor: once closed, its number may be given to another
    // socket, which the old watch would then match.
    if (watch_) SocketWatcher::shared().unwatch(watch_);
    watch_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace net
