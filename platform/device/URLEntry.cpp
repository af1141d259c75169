#include "device/URLEntry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"

namespace device {

namespace {

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool URLEntry::acceptable(const std::string& url) {
    if (url.empty() || url.size() > MaxURLLength) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::filesystem::path URLEntry::defaultSocketPath() { return base::AppPaths::temporary() / "url-entry" / "socket"; }

std::unique_ptr<URLEntry> URLEntry::listen(const std::filesystem::path& socketPath,
                                           std::function<void(const std::string& url)> receive) {
    std::error_code error;
    std::filesystem::create_directories(socketPath.parent_path(), error);
    if (::chmod(socketPath.parent_path().c_str(), 0700) != 0) return nullptr;
    sockaddr_un address;
    if (!socketAddress(socketPath, address)) return nullptr;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return nullptr;
    ::unlink(socketPath.c_str());
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    int wake[2];
    if (!bound || ::listen(listener, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(listener);
        return nullptr;
    }
    return std::unique_ptr<URLEntry>(new URLEntry(listener, wake, socketPath, std::move(receive)));
}

URLEntry::URLEntry(int listener, int wake[2], std::filesystem::path path,
                   std::function<void(const std::string&)> receive)
    : listener_(listener), wake_{wake[0], wake[1]}, path_(std::move(path)), receive_(std::move(receive)) {
    thread_ = std::thread([this] { serve(); });
}

URLEntry::~URLEntry() {
    const char stop = 's';
    [[maybe_unused]] auto written = ::write(wake_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
}

void URLEntry::serve() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            base::Log::warning("[URLEntry]: a connection of another user was refused");
            ::close(connection);
            continue;
        }
        // A sender that stalls is cut off after 2 s.
        timeval timeout{2, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string url;
        char buffer[1024];
        bool tooLong = false;
        while (true) {
            ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            url.append(buffer, static_cast<std::size_t>(n));
            if (url.size() > MaxURLLength) {
                tooLong = true;
                break;
            }
        }
        const bool accepted = !tooLong && acceptable(url);
        if (accepted) {
            // Queued before the sender hears that it was taken.
            auto receive = receive_;
            base::DispatchQueue::main()->async([receive, url] { receive(url); });
        } else {
            base::Log::warning("[URLEntry]: an unacceptable URL was refused");
        }
        const char answer = accepted ? '1' : '0';
        [[maybe_unused]] auto written = ::write(connection, &answer, 1);
        ::close(connection);
    }
}

bool URLEntry::send(const std::filesystem::path& socketPath, const std::string& url) {
    if (!acceptable(url)) return false;
    sockaddr_un address;
    if (!socketAddress(socketPath, address)) return false;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return false;
    bool sent = ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::size_t offset = 0;
    while (sent && offset < url.size()) {
        ssize_t n = ::write(connection, url.data() + offset, url.size() - offset);
        if (n <= 0) sent = false;
        else offset += static_cast<std::size_t>(n);
    }
    char answer = '0';
    if (sent) {
        ::shutdown(connection, SHUT_WR);
        sent = ::read(connection, &answer, 1) == 1 && answer == '1';
    }
    ::close(connection);
    return sent;
}

}  // namespace device
