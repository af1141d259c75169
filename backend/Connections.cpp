#include "Connections.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace backend {

namespace {
// The worker serving on this thread, and its watch.
struct Current {
    Connections* owner = nullptr;
    void* slot = nullptr;
};
thread_local Current current;

ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

std::string peerOf(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return std::string(reinterpret_cast<const char*>(&in), sizeof in);
    }
    if (address.ss_family == AF_INET6) {
        const auto& in = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        return std::string(reinterpret_cast<const char*>(&in), sizeof in);
    }
    return {};
}

// A TLS record's header: type, version, length.
constexpr std::size_t kRecordHeader = 5;
// What may come in besides the headers while they are due: the client's handshake and the one record that
// ends the headers and may begin the body.
constexpr std::size_t kHeaderSlack = 24 * 1024;
}  // namespace

class Connections::Workers : public httplib::TaskQueue {
public:
    Workers(Connections& owner, int count, int most) : owner_(owner), most_(std::max(count, most)) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
        workers_ = count;
        // Starting a thread can take milliseconds on a loaded machine: done beside the accepting thread,
        // which only queues, so that a burst of connections never slows the accepting of the next.
        threads_.emplace_back([this] { grow(); });
    }
    ~Workers() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            // Past the cap the connection that has waited longest gives way (it is still taken from the
            // queue, but closed as soon as it speaks): the newest, which is served first, is never the one
            // refused.
            if (live_ + owner_.served() >= owner_.limits_.maxConnections) {
                for (auto& waiting : tasks_) {
                    if (waiting.refuse) continue;
                    waiting.refuse = true;
                    --live_;
                    break;
                }
            }
            tasks_.push_back({std::move(fn), false});
            ++live_;
            ++owner_.queued_;
        }
        ready_.notify_one();
        more_.notify_one();
    }

    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            if (ending_) return;
            ending_ = true;
        }
        ready_.notify_all();
        more_.notify_all();
        std::unique_lock lock(mutex_);
        while (!threads_.empty()) {  // the growing thread may still add one; it ends once it sees the end
            threads.swap(threads_);
            lock.unlock();
            for (auto& t : threads) t.join();
            threads.clear();
            lock.lock();
        }
    }

private:
    struct Task {
        std::function<void()> fn;
        bool refuse;
    };

    // Starts a worker whenever connections wait and no worker is free, up to the most allowed.
    void grow() {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            more_.wait(lock, [this] {
                return ending_ || (idle_ < static_cast<int>(tasks_.size()) && workers_ < most_);
            });
            if (ending_) break;
            ++workers_;
            lock.unlock();
            std::thread worker;
            try {
                worker = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the connections wait for a worker that ends its current one.
            }
            lock.lock();
            if (worker.joinable())
                threads_.push_back(std::move(worker));
            else
                --workers_, more_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    void work() {
        Slot slot;
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.slots_.push_back(&slot);
        }
        current = {&owner_, &slot};
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
                --idle_;
                if (tasks_.empty()) break;
                // The newest connection first: one that just came is served at once, however many stalled
                // ones arrived before it (those wait for their deadline or their turn).
                task = std::move(tasks_.back());
                tasks_.pop_back();
                --owner_.queued_;
                if (!task.refuse) --live_;
                if (idle_ < static_cast<int>(tasks_.size())) more_.notify_one();
            }
            {
                std::lock_guard lock(owner_.mutex_);
                slot.refuse = task.refuse;
            }
            task.fn();
            owner_.finished(slot);
        }
        current = {};
        std::lock_guard lock(owner_.mutex_);
        owner_.slots_.erase(std::remove(owner_.slots_.begin(), owner_.slots_.end(), &slot),
                            owner_.slots_.end());
    }

    Connections& owner_;
    const int most_;
    std::mutex mutex_;
    std::condition_variable ready_, more_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    int workers_ = 0;  // started so far
    int idle_ = 0;     // workers waiting for a task
    int live_ = 0;     // waiting connections not refused
    bool ending_ = false;
};

Connections::Connections(const ServiceLimits& limits) : limits_(limits) {
    watcher_ = std::thread([this] { run(); });
}

Connections::~Connections() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

httplib::TaskQueue* Connections::newWorkers() {
    return new Workers(*this, std::max(1, limits_.workers), limits_.maxWorkers);
}

int Connections::slotIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &Connections::onFree);
    return index;
}

void Connections::watch(SSL_CTX* context) {
    slotIndex();
    SSL_CTX_set_info_callback(context, &Connections::onInfo);
    SSL_CTX_set_msg_callback(context, &Connections::onMessage);
}

void Connections::onMessage(int writing, int, int contentType, const void* buf, size_t len, SSL*, void*) {
    // Every record received comes by here with its header first; its length counts against the headers'
    // allowance while they are due.
    if (writing || contentType != SSL3_RT_HEADER || len < kRecordHeader || !current.owner) return;
    const auto* header = static_cast<const unsigned char*>(buf);
    const std::size_t length = (static_cast<std::size_t>(header[3]) << 8) | header[4];
    current.owner->receivedRecord(*static_cast<Slot*>(current.slot), kRecordHeader + length);
}

void Connections::receivedRecord(Slot& slot, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (slot.fd < 0 || !slot.awaitingHeaders) return;
    slot.received += length;
    if (slot.received > limits_.maxHeaderBytes + kHeaderSlack) {
        // Headers without end: the connection goes (the library has no limit on their count).
        endOnWorker(slot);
    }
}

void Connections::onInfo(const SSL* ssl, int where, int) {
    // The handshake starts on the worker that took the connection: from here on it has a deadline.
    if (!(where & SSL_CB_HANDSHAKE_START) || !current.owner) return;
    auto* slot = static_cast<Slot*>(current.slot);
    SSL_set_ex_data(const_cast<SSL*>(ssl), slotIndex(), slot);
    current.owner->connected(*slot, const_cast<SSL*>(ssl));
}

void Connections::onFree(void*, void* slot, CRYPTO_EX_DATA*, int, long, void*) {
    // Called for every TLS object freed in the process (clients' too); only a connection's names a slot, and
    // it is freed on the worker that served it.
    if (slot && current.owner && current.slot == slot) current.owner->released(*static_cast<Slot*>(slot));
}

void Connections::endOnWorker(Slot& slot) {
    ::shutdown(slot.fd, SHUT_RDWR);
    // The system still hands out what it had received before the shutdown; the TLS object, marked as
    // closed by the peer, reads nothing more.
    if (slot.ssl) SSL_set_shutdown(slot.ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    slot.awaitingHeaders = false;
    slot.timed = false;
}

void Connections::connected(Slot& slot, SSL* ssl) {
    const int fd = SSL_get_fd(ssl);
    std::lock_guard lock(mutex_);
    if (slot.fd >= 0 || fd < 0) return;  // a later handshake message of the same connection
    if (slot.refuse || closing_) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    // One client holds at most its share of the connections: past it, its connection that has waited
    // longest for a request gives way (the new one is served, as a returning client expects), one that has
    // never been answered before one kept alive after answers; when all of its connections are being
    // answered, the new one is refused.
    std::string peer = peerOf(fd);
    Slot* oldest = nullptr;
    int held = 0;
    auto before = [](const Slot* a, const Slot* b) {
        if ((a->answers == 0) != (b->answers == 0)) return a->answers == 0;
        return a->ready < b->ready;
    };
    for (Slot* s : slots_) {
        if (s == &slot || s->fd < 0 || s->peer != peer) continue;
        ++held;
        if (s->timed && (!oldest || before(s, oldest))) oldest = s;
    }
    if (held >= std::max(1, limits_.maxConnectionsPerClient)) {
        if (!oldest) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        if (inodeOf(oldest->fd) == oldest->inode) ::shutdown(oldest->fd, SHUT_RDWR);
        oldest->timed = false;
        oldest->awaitingHeaders = false;
        oldest->peer.clear();  // no longer counted
    }
    slot.fd = fd;
    slot.ssl = ssl;
    slot.inode = inodeOf(fd);
    slot.peer = std::move(peer);
    readyLocked(slot);
}

void Connections::readyLocked(Slot& slot) {
    slot.ready = Clock::now();
    slot.deadline = slot.ready + limits_.headerTimeout;
    slot.timed = true;
    slot.awaitingHeaders = true;
    slot.received = 0;
}

void Connections::released(Slot& slot) {
    // The socket is closed next: from here on its number may be given to another connection.
    std::lock_guard lock(mutex_);
    const bool refuse = slot.refuse;
    slot = Slot{};
    slot.refuse = refuse;
}

void Connections::finished(Slot& slot) {
    std::lock_guard lock(mutex_);
    slot = Slot{};
}

void Connections::headersRead() {
    if (current.owner != this) return;
    std::lock_guard lock(mutex_);
    auto& slot = *static_cast<Slot*>(current.slot);
    slot.awaitingHeaders = false;
    slot.deadline = std::min(slot.ready + limits_.requestTimeout, Clock::now() + limits_.bodyTimeout);
}

void Connections::closeAfterAnswer() {
    if (current.owner != this) return;
    std::lock_guard lock(mutex_);
    static_cast<Slot*>(current.slot)->closeAfter = true;
}

void Connections::answered() {
    if (current.owner != this) return;
    int refused = -1;
    {
        std::lock_guard lock(mutex_);
        auto& slot = *static_cast<Slot*>(current.slot);
        if (slot.closeAfter && slot.fd >= 0) {
            // What is left of the request was never read: nothing after it could be told apart.
            slot.closeAfter = false;
            slot.awaitingHeaders = false;
            slot.timed = false;
            refused = slot.fd;
        } else {
            ++slot.answers;
        }
    }
    if (refused < 0) {
        readyForNext();
        return;
    }
    dropUntilClosed(refused);
    std::lock_guard lock(mutex_);
    auto& slot = *static_cast<Slot*>(current.slot);
    if (slot.fd == refused) endOnWorker(slot);
}

void Connections::dropUntilClosed(int fd) const {
    // A client still sending the refused body has not read the answer yet, and a socket closed with bytes
    // unread is reset, which takes that answer from the client with it. So the answer is followed by the end
    // of our side, and what still arrives is dropped unread until the client closes, for a bounded time and
    // amount, before the connection ends.
    ::shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + limits_.readTimeout;
    const std::size_t most = 2 * limits_.maxBody;
    std::size_t dropped = 0;
    char sink[64 * 1024];
    while (dropped <= most) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
        if (got <= 0) break;
        dropped += static_cast<std::size_t>(got);
    }
}

void Connections::handling() {
    if (current.owner != this) return;
    std::lock_guard lock(mutex_);
    static_cast<Slot*>(current.slot)->timed = false;
}

void Connections::readyForNext() {
    if (current.owner != this) return;
    std::lock_guard lock(mutex_);
    auto& slot = *static_cast<Slot*>(current.slot);
    if (slot.fd < 0) return;
    if (closing_) {
        ::shutdown(slot.fd, SHUT_RDWR);  // the answer is written; no next request is waited for
        return;
    }
    readyLocked(slot);
}

int Connections::served() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot* s) { return s->fd >= 0; }));
}

void Connections::endConnections() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (Slot* s : slots_) {
        // Only connections waiting for a request's headers: one being answered ends at readyForNext.
        if (s->fd >= 0 && s->timed && inodeOf(s->fd) == s->inode) ::shutdown(s->fd, SHUT_RDWR);
    }
}

void Connections::run() {
    auto tick = std::clamp(std::min(limits_.headerTimeout, limits_.requestTimeout) / 4,
                           std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    std::unique_lock lock(mutex_);
    while (!ending_) {
        wake_.wait_for(lock, tick);
        auto now = Clock::now();
        for (Slot* s : slots_) {
            if (s->fd < 0 || !s->timed || now < s->deadline) continue;
            // The worker closes the socket itself once its read fails, after the slot has let go of the
            // number (released); the inode check is a second guard against shutting down a number given to
            // a new connection in the meantime.
            if (inodeOf(s->fd) == s->inode) ::shutdown(s->fd, SHUT_RDWR);
            s->timed = false;
        }
    }
}

}  // namespace backend
