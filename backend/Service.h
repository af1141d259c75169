// The HTTPS service on 127.0.0.1: "/Vello/<command>/..." goes to the command table, "/content/<token>"
// serves stored objects. TLS uses the data folder's throw-away certificate.
#pragma once

#include "Archive.h"
#include "Certificates.h"
#include "Commands.h"
#include "Connections.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace backend {

class Service {
public:
    static constexpr std::size_t kMaxHeaders = 100;  // header lines of one request

    explicit Service(const std::string& dataDir, ServiceLimits limits = {});
    ~Service();

    // Binds 127.0.0.1:port (0 picks a free port) and starts answering on a thread of its own.
    // Throws when the port cannot be bound.
    void start(int port);
    void stop();  // waits until the listening thread has ended

    int port() const { return port_; }
    std::string baseUrl() const;
    const std::string& caFile() const { return certificates_.caFile; }
    Commands& commands() { return commands_; }
    Archive& archive() { return archive_; }

    // Splits a raw request target below a prefix into decoded path components; false when malformed (a bad
    // escape, or a component that is not UTF-8).
    static bool splitPath(const std::string& target, std::vector<std::string>& components);

private:
    struct Server;
    Archive archive_;
    Commands commands_;
    Certificates certificates_;
    ServiceLimits limits_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    int port_ = 0;
};

}  // namespace backend
