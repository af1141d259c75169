// Tries one TCP connection to a host and port and says whether it opened.
//
// tryWithCompletion() may be called from any thread; the completion runs once, on the main queue: true when
// the connection opens, false when it is refused or fails, when the host name does not resolve, or when
// kTimeout seconds pass on the clock without an outcome. The connection is closed right after.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace net {
class TcpProbe;
}

namespace murvel {

class PortConnector {
public:
    static constexpr double kTimeout = 5;

    PortConnector(std::string host, int port);
    ~PortConnector();

    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Only the first call starts a connection.
    void tryWithCompletion(std::function<void(bool success)> completion);

private:
    const std::string host_;
    const int port_;
    std::shared_ptr<net::TcpProbe> probe_;
};

}  // namespace murvel
