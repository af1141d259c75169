// A TCP port on 127.0.0.1 in one of three moods, for tests of connection attempts:
// - Listening: accepts connections.
// - Refusing: bound but not listening, so a connection attempt is refused at once.
// - Silent: listening, but a socket filter drops every packet that arrives, so a connection attempt neither
//   opens nor fails: it stays pending for as long as the port lives.
// The socket is closed when the object goes away.
#pragma once

namespace support {

class LoopbackPort {
public:
    enum class Mood { Listening, Refusing, Silent };

    explicit LoopbackPort(Mood mood);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace support
