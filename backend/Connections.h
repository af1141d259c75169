// The service's workers and the watch over their connections. Each worker serves one connection at a time;
// while connections wait and no worker is free another is started (by a thread of its own, never by the one
// that accepts), up to `maxWorkers`, and the newest waiting connection is served first: connections that are
// idle or slow (a client that sends a byte now and then, or keeps a connection open without asking anything)
// never keep a new client waiting. A connection must deliver a request's headers within `headerTimeout` of
// being ready for it (the keep-alive wait included), at most `maxHeaderBytes` of them, its body within
// `bodyTimeout` of its headers and its whole request within `requestTimeout`; one that does not is shut
// down. Connections past `maxConnections` (served and waiting together) are closed at once, and one client
// address holds at most `maxConnectionsPerClient` of them: past that its connection that has waited longest
// for its request gives way to its new one.
#pragma once

#include <httplib.h>

#include <openssl/ssl.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backend {

struct ServiceLimits {
    int workers = 8;       // started with the service
    int maxWorkers = 512;  // started while all are busy, up to this many
    int maxConnections = 512;
    int maxRequestsPerConnection = 100;
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds requestTimeout{60000};
    std::chrono::milliseconds bodyTimeout{20000};  // from the end of the headers to the end of the body
    std::size_t maxHeaderBytes = 64 * 1024;        // received while a request's headers are due (TLS records)
    std::size_t maxBody = 32u << 20;               // a request body after inflating, whatever its encoding
    int maxConnectionsPerClient = 256;             // half the cap: the rest stays for the other clients
    std::chrono::milliseconds readTimeout{5000};   // one read or write that makes no progress
    std::chrono::milliseconds keepAliveTimeout{5000};
};

class Connections {
public:
    using Clock = std::chrono::steady_clock;

    explicit Connections(const ServiceLimits& limits);
    ~Connections();  // ends the watch
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // The server's task queue; the server owns and deletes it.
    httplib::TaskQueue* newWorkers();
    // Installs the hook that tells which connection a worker serves.
    void watch(SSL_CTX* context);

    // Called on the worker thread while it serves a request.
    void headersRead();       // the body may follow, within the request's time
    void handling();          // our own work: no deadline
    void readyForNext();      // the answer is out or on its way; the next request's headers are due
    void closeAfterAnswer();  // the request was refused unread: the connection ends once the answer is out
    void answered();          // the answer is written (the server's log hook)

    int served() const;  // connections being served now

    // The service stops: connections waiting for a request (a client's kept-alive ones) are shut down now,
    // and one being answered once its answer is out, so that the workers end without waiting out the
    // keep-alive time.
    void endConnections();

private:
    struct Slot {
        int fd = -1;  // the connection's socket while it is open
        SSL* ssl = nullptr;
        ino_t inode = 0;
        bool refuse = false;
        bool timed = false;
        bool closeAfter = false;
        bool awaitingHeaders = false;
        int answers = 0;           // requests answered on the connection
        std::size_t received = 0;  // bytes of TLS records received while the headers are due
        std::string peer;          // the client's address (its bytes)
        Clock::time_point ready, deadline;
    };
    class Workers;

    void connected(Slot& slot, SSL* ssl);
    // Ends the connection from its own worker: nothing more is read from it, not even what the system has
    // already taken in (a refused body, a flood of header lines).
    static void endOnWorker(Slot& slot);
    void dropUntilClosed(int fd) const;  // after the answer to a request refused unread
    void released(Slot& slot);           // its TLS object is freed: the socket is about to be closed
    void finished(Slot& slot);
    void run();
    static void onInfo(const SSL* ssl, int where, int ret);
    static void onMessage(int writing, int version, int contentType, const void* buf, size_t len, SSL* ssl,
                          void* arg);
    void receivedRecord(Slot& slot, std::size_t length);
    void readyLocked(Slot& slot);
    // A connection's TLS object carries its worker's slot under this index; OpenSSL calls onFree when the
    // server frees that object, which it does before it closes the socket.
    static int slotIndex();
    static void onFree(void* parent, void* slot, CRYPTO_EX_DATA* data, int index, long argl, void* argp);

    ServiceLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Slot*> slots_;
    std::atomic<int> queued_{0};
    bool ending_ = false;
    bool closing_ = false;  // endConnections() was called
    std::thread watcher_;
};

}  // namespace backend
