/*
 * Binds a TCP socket to a port of the kernel's choosing on the loopback address, then lets the
 * mood decide whether it listens and whether arriving packets reach it.
 */
#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace support {

LoopbackPort::LoopbackPort(Mood mood) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    port_ = ntohs(address.sin_port);
    if (mood == Mood::Silent) {
        // One BPF instruction that returns 0, the number of bytes to keep, so a packet is dropped
        // whole. It is attached before listen(), so no handshake can complete first.
        sock_filter dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
        sock_fprog program{1, dropAll};
        if (::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
            throw std::runtime_error("cannot attach a socket filter");
        }
    }
    if (mood != Mood::Refusing && ::listen(fd_, 16) != 0) throw std::runtime_error("cannot listen");
}

LoopbackPort::~LoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace support
