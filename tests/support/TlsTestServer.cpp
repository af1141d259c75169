#include "support/TlsTestServer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace support {

TlsTestServer::TlsTestServer() {
    const auto& certificates = TestCertificates::shared();
    server_ =
        std::make_unique<httplib::SSLServer>(certificates.certFile.c_str(), certificates.keyFile.c_str());
    if (!server_->is_valid()) {
        std::fprintf(stderr, "TlsTestServer: the test certificate could not be loaded\n");
        std::abort();
    }
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(1'000'000);
    // An idle kept-alive connection holds its worker for this long, and stop() waits for the workers: keep it
    // short (stop() also ends the connections it knows of). Clients that stay busy keep their connection.
    server_->set_keep_alive_timeout(1);
    SSL_CTX_set_app_data(server_->ssl_context(), this);
    SSL_CTX_set_info_callback(server_->ssl_context(), &TlsTestServer::noteConnection);
    // A loaded machine (sanitizers, parallel tests) must not make handshakes or reads time out.
    server_->set_read_timeout(60);
    server_->set_write_timeout(60);
    // Every kept-alive connection holds a worker: leave room for many sessions at once.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

TlsTestServer::~TlsTestServer() {
    stop();
}

void TlsTestServer::start() {
    if (thread_.joinable()) return;
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        std::fprintf(stderr, "TlsTestServer: cannot bind to 127.0.0.1\n");
        std::abort();
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket already accepts connections; wait for the serving loop so that stop() cannot race it.
    while (!server_->is_running()) std::this_thread::yield();
}

void TlsTestServer::noteConnection(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    auto* self = static_cast<TlsTestServer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    std::lock_guard lock(self->socketsMutex_);
    self->sockets_.insert(SSL_get_fd(ssl));
}

void TlsTestServer::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    // A worker on a kept-alive connection notices the stop only when its client sends again or the keep-alive
    // time has passed: end the connections instead. A socket noted earlier may since have been closed and its
    // number reused; only one that still has this server's port on this side is ours.
    {
        std::lock_guard lock(socketsMutex_);
        for (int socket : sockets_) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                local.sin_family == AF_INET && ntohs(local.sin_port) == port_)
                ::shutdown(socket, SHUT_RDWR);
        }
        sockets_.clear();
    }
    thread_.join();
}

std::string TlsTestServer::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

net::URL TlsTestServer::url(std::string_view pathAndQuery) const {
    auto url = net::URL::parse(baseURL() + std::string(pathAndQuery));
    if (!url) {
        std::fprintf(stderr, "TlsTestServer: not a URL path: %.*s\n", static_cast<int>(pathAndQuery.size()),
                     pathAndQuery.data());
        std::abort();
    }
    return *url;
}

}  // namespace support
