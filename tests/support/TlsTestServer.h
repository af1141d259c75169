// A loopback HTTPS server for tests and benchmarks (cpp-httplib), with the throw-away certificates of
// TestCertificates: listens on 127.0.0.1 on a free port, TCP_NODELAY on, keep-alive kept for many requests.
//
//   support::TlsTestServer server;
//   server.http().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi",
//   "text/plain"); }); server.start();
//   ... server.url("/hello") ...
//
// Handlers run on the server's worker threads. A handler that blocks must be released before the server is
// destroyed (the destructor stops the server and waits for its workers).
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "net/URL.h"
#include "support/TestCertificates.h"

namespace support {

class TlsTestServer {
public:
    TlsTestServer();
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // Register handlers here (before or after start).
    httplib::Server& http() { return *server_; }

    // Binds to 127.0.0.1 on a free port and serves on a background thread; returns once it accepts.
    void start();
    void stop();

    int port() const { return port_; }
    std::string baseURL() const;                        // "https://127.0.0.1:<port>"
    net::URL url(std::string_view pathAndQuery) const;  // baseURL + pathAndQuery, taken as written
    const TestCertificates& certificates() const { return TestCertificates::shared(); }

private:
    static void noteConnection(const SSL* ssl, int where, int);

    std::unique_ptr<httplib::SSLServer> server_;
    std::mutex socketsMutex_;
    std::set<int> sockets_;  // of the connections accepted, to end the kept-alive ones on stop()
    std::thread thread_;
    int port_ = 0;
};

}  // namespace support
