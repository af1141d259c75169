// Every request is bounded while it arrives: a body past the limit however it is sent (declared, chunked or
// inflating), header lines without end, a body that trickles, and one client's share of the connections.
// Requests are written by hand over TLS, from the loopback address a test picks.
#include "BackendFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <openssl/ssl.h>

#include <chrono>
#include <csignal>

namespace backendtest {
namespace {

// One TLS connection from a loopback source address, written and read byte for byte.
class RawConnection {
public:
    RawConnection(int port, const char* source) : context_(SSL_CTX_new(TLS_client_method())) {
        std::signal(SIGPIPE, SIG_IGN);  // writes to a connection the service ended fail instead
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{3, 0};  // a safety net only
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return;
        ssl_ = SSL_new(context_);  // the peer is not verified: only the service's limits matter here
        SSL_set_fd(ssl_, fd_);
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~RawConnection() {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        SSL_CTX_free(context_);
    }
    bool connected() const { return connected_; }
    bool write(const std::string& bytes) {
        return connected_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    // What the service answers until it ends the connection (or the safety net's time).
    std::string readToEnd() {
        std::string out;
        char buffer[4096];
        for (int n; connected_ && (n = SSL_read(ssl_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }
    // Whether the service has ended the connection (without waiting for it to; what TLS itself sends after
    // the handshake is read on the way).
    bool ended() {
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        char byte;
        const int n = SSL_read(ssl_, &byte, 1);
        const bool waiting = n <= 0 && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ;
        ::fcntl(fd_, F_SETFL, flags);
        return n <= 0 && !waiting;
    }

private:
    SSL_CTX* context_;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

class RequestLimitsTest : public BackendFixture {
protected:
    RequestLimitsTest() {
        limits.maxBody = 1 << 20;
        limits.maxConnectionsPerClient = 4;
        limits.bodyTimeout = std::chrono::milliseconds(300);
    }
    std::string head(const std::string& extra) {
        return "POST /Vello/messages/" + session +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tarvik-Version: 13\r\n" + extra + "\r\n";
    }
    static std::string status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
};

std::string gzip(const std::string& plain) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(RequestLimitsTest, BodiesPastTheLimitAreRefusedHoweverTheyCome) {
    const std::size_t limit = limits.maxBody;
    {  // declared too large: refused before a byte of it is read
        RawConnection c(service->port(), "127.0.0.1");
        ASSERT_TRUE(c.write(head("Content-Length: " + std::to_string(limit + 1) + "\r\n")));
        EXPECT_EQ(status(c.readToEnd()), "HTTP/1.1 413 Payload Too Large");
    }
    {  // chunked without end: read only up to the limit
        RawConnection c(service->port(), "127.0.0.1");
        ASSERT_TRUE(c.write(head("Transfer-Encoding: chunked\r\n")));
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
        std::size_t sent = 0;
        while (sent < 64 * limit && c.write(chunk)) sent += 0x10000;
        EXPECT_LT(sent, 16 * limit);  // the service stopped reading soon after the limit (and buffers)
        const std::string answer = c.readToEnd();
        if (!answer.empty()) {
            EXPECT_EQ(status(answer), "HTTP/1.1 413 Payload Too Large");
        }
    }
    {  // a small gzip body that inflates past the limit
        const std::string packed = gzip(std::string(4 * limit, '{'));
        ASSERT_LT(packed.size(), limit / 16);
        RawConnection c(service->port(), "127.0.0.1");
        ASSERT_TRUE(c.write(
            head("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n") +
            packed));
        EXPECT_EQ(status(c.readToEnd()), "HTTP/1.1 413 Payload Too Large");
    }
    {  // within the limit, inflated: taken as any body
        const std::string message = R"({"message_type":"note","parameters":{}})";
        RawConnection c(service->port(), "127.0.0.1");
        const std::string packed = gzip(message);
        ASSERT_TRUE(c.write(head("Connection: close\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                 std::to_string(packed.size()) + "\r\n") +
                            packed));
        EXPECT_EQ(status(c.readToEnd()), "HTTP/1.1 200 OK");
    }
    EXPECT_EQ(json(call("messages").body).Size(), 1u);
}

TEST_F(RequestLimitsTest, HeaderLinesAreBoundedInCountAndSize) {
    {
        RawConnection c(service->port(), "127.0.0.1");
        std::string many;
        for (int i = 0; i < 101; ++i) many += "X-Line-" + std::to_string(i) + ": 1\r\n";
        ASSERT_TRUE(
            c.write("GET /Vello/storage/" + session + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + many + "\r\n"));
        EXPECT_EQ(status(c.readToEnd()), "HTTP/1.1 431 Request Header Fields Too Large");
    }
    // Fewer lines than the count allows, but more bytes than the allowance: the connection ends unanswered.
    RawConnection c(service->port(), "127.0.0.1");
    std::string flood = "GET /Vello/storage/" + session + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 60; ++i)
        flood += "X-Filler-" + std::to_string(i) + ": " + std::string(8000, 'f') + "\r\n";
    ASSERT_GT(flood.size(), 4 * limits.maxHeaderBytes);
    c.write(flood + "\r\n");
    EXPECT_EQ(c.readToEnd(), "");
    EXPECT_EQ(call("storage").status, 200);
}

TEST_F(RequestLimitsTest, ABodyThatTricklesIsCutAtTheBodyTime) {
    RawConnection c(service->port(), "127.0.0.1");
    ASSERT_TRUE(c.write(head("Content-Length: 1000\r\n") + "{"));
    const auto start = std::chrono::steady_clock::now();
    c.readToEnd();  // ends when the service closes the connection
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(RequestLimitsTest, OneClientHoldsOnlyItsShareOfTheConnections) {
    // Eight connections from one address that each send half a request: past its share, the one that has
    // waited longest gives way to the newest.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawConnection>(service->port(), "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected()) << i;
        ASSERT_TRUE(held.back()->write("GET /Vello/storage/" + session + " HTTP/1.1\r\n")) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(held[i]->readToEnd(), "") << i;  // ended by the service
    for (int i = 4; i < 8; ++i) EXPECT_FALSE(held[i]->ended()) << i;
    // Another client is answered at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call("storage").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace backendtest
