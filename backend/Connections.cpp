#include "Connections.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>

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
}  // namespace

class Connections::Workers : public httplib::TaskQueue {
public:
    Workers(Connections& owner, int count) : owner_(owner) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Workers() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            // Past the cap the connection is still taken from the queue, but closed as soon as it speaks.
            bool refuse = owner_.queued_.load() + owner_.served() >= owner_.limits_.maxConnections;
            tasks_.push_back({std::move(fn), refuse});
            ++owner_.queued_;
        }
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (ending_) return;
            ending_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    struct Task {
        std::function<void()> fn;
        bool refuse;
    };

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
                ready_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
                if (tasks_.empty()) break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
                --owner_.queued_;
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
        owner_.slots_.erase(std::remove(owner_.slots_.begin(), owner_.slots_.end(), &slot), owner_.slots_.end());
    }

    Connections& owner_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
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

httplib::TaskQueue* Connections::newWorkers() { return new Workers(*this, std::max(1, limits_.workers)); }

void Connections::watch(SSL_CTX* context) { SSL_CTX_set_info_callback(context, &Connections::onInfo); }

void Connections::onInfo(const SSL* ssl, int where, int) {
    // The handshake starts on the worker that took the connection: from here on it has a deadline.
    if (!(where & SSL_CB_HANDSHAKE_START) || !current.owner) return;
    current.owner->connected(*static_cast<Slot*>(current.slot), SSL_get_fd(ssl));
}

void Connections::connected(Slot& slot, int fd) {
    std::lock_guard lock(mutex_);
    if (slot.fd >= 0 || fd < 0) return;  // a later handshake message of the same connection
    if (slot.refuse) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    slot.fd = fd;
    slot.inode = inodeOf(fd);
    slot.ready = Clock::now();
    slot.deadline = slot.ready + limits_.headerTimeout;
    slot.timed = true;
}

void Connections::finished(Slot& slot) {
    std::lock_guard lock(mutex_);
    slot.fd = -1;
    slot.timed = false;
    slot.refuse = false;
}

void Connections::headersRead() {
    if (current.owner != this) return;
    std::lock_guard lock(mutex_);
    auto& slot = *static_cast<Slot*>(current.slot);
    slot.deadline = slot.ready + limits_.requestTimeout;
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
    slot.ready = Clock::now();
    slot.deadline = slot.ready + limits_.headerTimeout;
    slot.timed = true;
}

int Connections::served() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot* s) { return s->fd >= 0; }));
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
            // The worker closes the socket itself once its read fails; the inode check keeps a number that
            // was closed and given to a new connection in the meantime from being shut down.
            if (inodeOf(s->fd) == s->inode) ::shutdown(s->fd, SHUT_RDWR);
            s->timed = false;
        }
    }
}

}  // namespace backend
