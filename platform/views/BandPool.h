// Worker threads that draw the parts of a frame (bands of rows, backing stores) in parallel: as many as the
// process may run on, up to eight, the calling thread drawing too. One pool serves the process.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace views::compositing {

class BandPool {
public:
    static BandPool& shared() {
        static BandPool* pool = new BandPool();  // lives for the process: its threads never join at exit
        return *pool;
    }
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs `job` for 0 .. count - 1 over the threads; returns when all are done.
    void run(int count, const std::function<void(int)>& job);

private:
    BandPool();

    // Claims bands until none is left.
    void work();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, done_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace views::compositing
