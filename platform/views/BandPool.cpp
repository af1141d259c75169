#include "views/BandPool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace views::compositing {

void BandPool::run(int count, const std::function<void(int)>& job) {
    if (count <= 1 || workers_.empty()) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    std::unique_lock lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    done_ = 0;
    ++generation_;
    wake_.notify_all();
    lock.unlock();
    work();
    lock.lock();
    finished_.wait(lock, [&] { return done_ == count_; });
    job_ = nullptr;
}

BandPool::BandPool() {
    // A process forked from this one (the application walk forks the running application) gets the pool's
    // lock free, though a worker may have held it at the fork, and no workers: its own thread draws every
    // band.
    pthread_atfork([] { shared().mutex_.lock(); }, [] { shared().mutex_.unlock(); },
                   [] {
                       auto& pool = shared();
                       pool.mutex_.unlock();
                       pool.workers_.clear();  // detached: their threads are not in this process
                   });
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                   ? CPU_COUNT(&set)
                   : static_cast<int>(std::thread::hardware_concurrency());
    int n = std::clamp(cpus, 1, 8);
    for (int i = 1; i < n; ++i) {
        workers_.emplace_back([this] {
            uint64_t seen = 0;
            std::unique_lock lock(mutex_);
            for (;;) {
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                lock.unlock();
                work();
                lock.lock();
            }
        });
        workers_.back().detach();
    }
}

// Claims bands until none is left.
void BandPool::work() {
    for (;;) {
        int index;
        const std::function<void(int)>* job;
        {
            std::lock_guard lock(mutex_);
            if (!job_ || next_ >= count_) return;
            index = next_++;
            job = job_;
        }
        (*job)(index);
        std::lock_guard lock(mutex_);
        if (++done_ == count_) finished_.notify_all();
    }
}

}  // namespace views::compositing
