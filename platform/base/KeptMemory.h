// Large blocks of memory let go of, kept a moment for the next use of about their size.
//
// The programs' allocator gives large blocks back to the system as soon as they are free, so work that makes
// and drops a large block again and again (reading one large answer after another) would fault fresh pages
// in and clear them every time. Kept here, such a block is taken by the next use of about its size instead;
// what nothing takes within `keptFor` seconds goes back to the allocator (at the next take or give, or at
// the latest by a task on the main queue), so memory let go of does not stay in the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

class KeptMemory {
public:
    // How a block is given back: by default ::operator delete.
    using Release = void (*)(void* block, std::size_t capacity);

    // At most `budget` bytes are kept, the least recently let go dropped first; a block larger than half the
    // budget is not kept.
    KeptMemory(std::size_t budget, double keptFor, Release release = nullptr);
    ~KeptMemory();
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;

    // A kept block of at least `bytes` and not half as large again, the closest fit (the most recently let go
    // of among equals: its pages are the likeliest still in the caches), with its size in
    // `capacity`; nullptr when none is kept.
    void* take(std::size_t bytes, std::size_t& capacity) noexcept;
    // Keeps `block` (of `capacity` bytes), or gives it back at once when it is too large.
    void give(void* block, std::size_t capacity) noexcept;
    // Gives back what was kept longer than `keptFor`.
    void dropStale() noexcept;
    // Gives back everything kept.
    void releaseAll() noexcept;
    // Gives back the block let go of longest ago, if any.
    void releaseOldest() noexcept;
    // Bytes kept now.
    std::size_t bytes() const noexcept { return state_->bytes.load(std::memory_order_relaxed); }

    // What reading documents keeps: the reader's copies of large texts and the largest chunks of documents'
    // values.
    static KeptMemory& forDocuments();

private:
    struct Block {
        void* data;
        std::size_t capacity;
        double letGo;
    };
    // Shared with the task that drops what is stale, which may run after the keeper is gone.
    struct State {
        std::size_t budget;
        double keptFor;
        Release release;
        std::mutex mutex;
        std::vector<Block> kept;  // the least recently let go first
        std::atomic<std::size_t> bytes{0};
        bool dropScheduled = false;

        // Takes the blocks kept for `keptFor` out of `kept` (with the lock held).
        void takeStale(double now, std::vector<Block>& gone);
        void free(const std::vector<Block>& gone) const noexcept;
    };
    static void scheduleDrop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace base
