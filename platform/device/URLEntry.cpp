/*
 * Passes a URL between two processes over a local stream socket, with both ends in one class. The
 * sending end checks the URL, writes it, shuts its writing side and waits for one byte, '1' for
 * taken. The listening end creates the socket and starts one thread, which polls the listener, a
 * wake pipe and the connected senders, collects each URL until end of stream, queues it for the
 * receiver and answers. The list of senders is local to that thread, so it needs no lock.
 */
#include "device/URLEntry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/Log.h"

namespace device {

namespace {

// False when the path and its terminating zero do not fit: with the 108 bytes Linux has in
// sun_path, 107 characters pass and 108 do not. A long path is refused, not cut to another name.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// Used by the sender before it connects and by the server on the complete text. Bytes are compared
// as unsigned, so UTF-8 bytes from 0x80 up pass; as signed values they would fall below 0x20.
bool URLEntry::acceptable(const std::string& url) {
    if (url.empty() || url.size() > MaxURLLength) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Without a runtime folder the path is empty, which makes listen() and send() give up at once.
std::filesystem::path URLEntry::defaultSocketPath() {
    auto runtime = base::AppPaths::runtime();
    return runtime ? *runtime / "url-entry" / "socket" : std::filesystem::path();
}

std::unique_ptr<URLEntry> URLEntry::listen(const std::filesystem::path& socketPath,
                                           std::function<void(const std::string& url)> receive) {
    if (socketPath.empty()) return nullptr;
    base::Files::createDirectories(socketPath.parent_path().parent_path(), 0700);
    if (!base::Files::ensurePrivateDirectory(socketPath.parent_path())) {
        base::Log::warning("[URLEntry]: the socket's folder is not this user's own; not listening");
        return nullptr;
    }
    sockaddr_un address;
    if (!socketAddress(socketPath, address)) return nullptr;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return nullptr;
    ::unlink(socketPath.c_str());
    // bind creates the socket file with the mode the mask leaves, 0777 & ~0177 = 0600, so no later
    // chmod is needed. The name is unlinked first because bind fails on an existing one.
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    int wake[2];
    // A failed step skips the later ones, so the listener is the only descriptor to close here.
    if (!bound || ::listen(listener, 64) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(listener);
        return nullptr;
    }
    return std::unique_ptr<URLEntry>(new URLEntry(listener, wake, socketPath, std::move(receive)));
}

// Takes over the listener and both pipe ends. The thread starts in the body, once the members
// serve() reads are set.
URLEntry::URLEntry(int listener, int wake[2], std::filesystem::path path,
                   std::function<void(const std::string&)> receive)
    : listener_(listener), wake_{wake[0], wake[1]}, path_(std::move(path)), receive_(std::move(receive)) {
    thread_ = std::thread([this] { serve(); });
}

// The byte makes poll return and the join waits for serve() to end. Closing the descriptors before
// that could leave the thread polling numbers already reused for other files.
URLEntry::~URLEntry() {
    const char stop = 's';
    [[maybe_unused]] auto written = ::write(wake_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// One connection whose URL is still arriving. `fd` is a plain number, so whoever drops a Sender
// has to close it, as answer() does.
struct Sender {
    int fd;
    SteadyClock::time_point deadline;
    std::string url;
};

// The one-byte answer; a sender that hung up is not an error (and raises no SIGPIPE).
void answer(int fd, bool accepted) {
    const char byte = accepted ? '1' : '0';
    [[maybe_unused]] auto sent = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

}  // namespace

// Each round cuts off late senders, polls, reads once from each ready sender and then accepts
// newcomers. Accepting comes last because `fds` was built from the earlier list: sender i sits at
// i + 2, behind the listener and the wake pipe.
void URLEntry::serve() {
    std::vector<Sender> senders;
    std::vector<pollfd> fds;
    while (true) {
        const auto now = SteadyClock::now();
        // Senders past their time are cut off.
        std::erase_if(senders, [&](const Sender& s) {
            if (now < s.deadline) return false;
            base::Log::warning("[URLEntry]: a sender that did not finish in time was cut off");
            answer(s.fd, false);
            return true;
        });
        // With no sender pending, -1 lets poll wait without limit; otherwise the nearest deadline
        // decides.
        int wait = -1;
        for (const auto& s : senders) {
            // Measured from the same `now` as the cut-off above, so some time is left, and
            // rounding up gives at least 1: 0.4 ms becomes 1, where 0 would make the loop spin
            // until the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(s.deadline - now).count();
            wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
        }
        fds.assign({{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}});
        for (const auto& s : senders) fds.push_back({s.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), wait) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        // Read what the waiting senders sent; a finished URL (the sender shut its side) is taken or refused.
        std::vector<Sender> waiting;
        for (std::size_t i = 0; i < senders.size(); ++i) {
            Sender& s = senders[i];
            if (!fds[i + 2].revents) {
                waiting.push_back(std::move(s));
                continue;
            }
            char buffer[2048];
            // One read a round keeps a busy sender from holding up the others; poll reports the
            // rest again. A URL of 8192 bytes takes at least four reads, then one that returns 0.
            ssize_t n = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                waiting.push_back(std::move(s));
                continue;
            }
            if (n > 0) {
                s.url.append(buffer, static_cast<std::size_t>(n));
                if (s.url.size() <= MaxURLLength) {
                    waiting.push_back(std::move(s));
                    continue;
                }
            }
            // Reached at end of stream, on a read error or past the length limit; only end of
            // stream (n == 0) can be accepted. A sender that closes without a byte leaves an empty
            // URL, which is refused.
            const bool accepted = n == 0 && acceptable(s.url);
            if (accepted) {
                // Queued before the sender hears that it was taken.
                auto receive = receive_;
                // The task holds its own receiver and URL, so it does not touch this object, which
                // may be gone when it runs.
                base::DispatchQueue::main()->async([receive, url = std::move(s.url)] { receive(url); });
            } else {
                base::Log::warning("[URLEntry]: an unacceptable URL was refused");
            }
            answer(s.fd, accepted);
        }
        senders = std::move(waiting);
        if (!(fds[0].revents & POLLIN)) continue;
        while (true) {
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0) break;
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != ::getuid()) {
                base::Log::warning("[URLEntry]: a connection of another user was refused");
                ::close(connection);
                continue;
            }
            // Rebuilding the list keeps the order of arrival, so the front is the oldest: with 16
            // waiting, a 17th connection has the first one answered '0' and closed.
            if (senders.size() >= MaxPendingSenders) {
                // Room for the newcomer: the sender that has waited longest gives way.
                answer(senders.front().fd, false);
                senders.erase(senders.begin());
            }
            senders.push_back({connection, SteadyClock::now() + std::chrono::milliseconds(SenderTime), {}});
        }
    }
    for (const auto& s : senders) ::close(s.fd);
}

// True means that the listener queued the URL for its receiver, not that the URL has been opened
// yet.
bool URLEntry::send(const std::filesystem::path& socketPath, const std::string& url, int answerTime) {
    if (!acceptable(url) || socketPath.empty()) return false;
    // Only a folder of this user's own can hold the application's socket (nobody else could have made it).
    struct stat folder;
    if (::lstat(socketPath.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::getuid() || (folder.st_mode & 077))
        return false;
    sockaddr_un address;
    if (!socketAddress(socketPath, address)) return false;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return false;
    // Connecting, sending and waiting for the answer each end after `answerTime`.
    timeval limit{answerTime / 1000, (answerTime % 1000) * 1000};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool sent = ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::size_t offset = 0;
    while (sent && offset < url.size()) {
        ssize_t n = ::send(connection, url.data() + offset, url.size() - offset, MSG_NOSIGNAL);
        if (n <= 0)
            sent = false;
        else
            offset += static_cast<std::size_t>(n);
    }
    char answer = '0';
    // Shutting the writing side is the end of stream the server waits for; without it the URL
    // would stay pending until its deadline and be refused. A close without an answer, or a
    // timeout, gives false.
    if (sent) {
        ::shutdown(connection, SHUT_WR);
        sent = ::recv(connection, &answer, 1, 0) == 1 && answer == '1';
    }
    ::close(connection);
    return sent;
}

}  // namespace device
