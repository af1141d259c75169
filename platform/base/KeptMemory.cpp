/*
 * Recycles large memory blocks through a list that `give` appends to, so its front holds the
 * oldest block. The operations move whatever must go into a local list while they hold the state's
 * mutex, and free that list after unlocking, so slow release work never blocks other threads. A
 * `give` also makes sure one delayed task on the main queue is pending; it repeats until the list
 * is empty.
 */
#include "base/KeptMemory.h"

#include <new>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Sanitizers.h"

#if defined(MURVEL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
// A kept block is poisoned, so that AddressSanitizer reports a use of it after it was let go of.
#define MURVEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define MURVEL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define MURVEL_POISON(address, size) ((void)(address), (void)(size))
#define MURVEL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace base {

KeptMemory::KeptMemory(std::size_t budget, double keptFor, Release release)
    : state_(std::make_shared<State>()) {
    state_->budget = budget;
    state_->keptFor = keptFor;
    state_->release = release;
}

KeptMemory::~KeptMemory() {
    releaseAll();
}

void KeptMemory::releaseAll() noexcept {
    std::vector<Block> gone;
    {
        std::lock_guard lock(state_->mutex);
        // `dropScheduled` stays as it is: a pending task finds the list empty and clears the flag
        // itself.
        gone.swap(state_->kept);
        state_->bytes.store(0, std::memory_order_relaxed);
    }
    state_->free(gone);
}

void KeptMemory::releaseOldest() noexcept {
    std::vector<Block> gone;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->kept.empty()) return;
        gone.push_back(state_->kept.front());
        state_->kept.erase(state_->kept.begin());
        state_->bytes.fetch_sub(gone.front().capacity, std::memory_order_relaxed);
    }
    state_->free(gone);
}

// The budget is 128 * 2^20 = 134217728 bytes, so a block above 64 MiB is not kept; the others
// expire after one second.
KeptMemory& KeptMemory::forDocuments() {
    // Lives for the process: documents may be let go of at exit.
    static auto* memory = new KeptMemory(std::size_t(128) << 20, 1);
    return *memory;
}

void* KeptMemory::take(std::size_t bytes, std::size_t& capacity) noexcept {
    State& state = *state_;
    // This unlocked look spares the clock and the mutex when nothing is kept. Missing a block
    // given at the same moment only costs a fresh allocation.
    if (state.bytes.load(std::memory_order_relaxed) == 0) return nullptr;
    double now = Clock::current().monotonic();
    std::vector<Block> gone;
    void* found = nullptr;
    {
        std::lock_guard lock(state.mutex);
        state.takeStale(now, gone);
        auto best = state.kept.end();
        for (auto it = state.kept.begin(); it != state.kept.end(); ++it) {
            // For `bytes` = 100, capacities 100 to 150 fit and 151 does not (51 > 50). The first
            // test also keeps the unsigned subtraction from wrapping.
            if (it->capacity < bytes || it->capacity - bytes > bytes / 2) continue;
            if (best == state.kept.end() || it->capacity <= best->capacity)
                best = it;  // the latest of equals
        }
        if (best != state.kept.end()) {
            found = best->data;
            capacity = best->capacity;
            state.bytes.fetch_sub(capacity, std::memory_order_relaxed);
            state.kept.erase(best);
        }
    }
    state.free(gone);
    if (found) MURVEL_UNPOISON(found, capacity);
    return found;
}

void KeptMemory::give(void* block, std::size_t capacity) noexcept {
    if (!block) return;
    State& state = *state_;
    if (capacity > state.budget / 2) {
        state.free({{block, capacity, 0}});
        return;
    }
    double now = Clock::current().monotonic();
    std::vector<Block> gone;
    bool schedule = false;
    {
        std::lock_guard lock(state.mutex);
        state.takeStale(now, gone);
        MURVEL_POISON(block, capacity);
        state.kept.push_back({block, capacity, now});
        // With a budget of 100, blocks of 40 and 30 kept and 50 given, `held` is 120; dropping the
        // 40 leaves 80. The new block is at most half the budget, so the loop stops before
        // reaching it.
        std::size_t held = state.bytes.load(std::memory_order_relaxed) + capacity;
        std::size_t drop = 0;
        while (held > state.budget && drop < state.kept.size()) held -= state.kept[drop++].capacity;
        gone.insert(gone.end(), state.kept.begin(), state.kept.begin() + static_cast<std::ptrdiff_t>(drop));
        state.kept.erase(state.kept.begin(), state.kept.begin() + static_cast<std::ptrdiff_t>(drop));
        state.bytes.store(held, std::memory_order_relaxed);
        schedule = !state.dropScheduled;
        state.dropScheduled = true;
    }
    state.free(gone);
    if (schedule) scheduleDrop(state_);
}

void KeptMemory::dropStale() noexcept {
    State& state = *state_;
    if (state.bytes.load(std::memory_order_relaxed) == 0) return;
    double now = Clock::current().monotonic();
    std::vector<Block> gone;
    {
        std::lock_guard lock(state.mutex);
        state.takeStale(now, gone);
    }
    state.free(gone);
}

void KeptMemory::State::takeStale(double now, std::vector<Block>& gone) {
    // The scan stops at the first fresh block. With `keptFor` 1 and `now` 4.5, blocks from 3.0 and
    // 3.5 go and one from 4.2 stays.
    std::size_t n = 0, freed = 0;
    // A block let go of "after" now was let go of on another clock (a test's): it is stale too.
    while (n < kept.size() && (now - kept[n].letGo >= keptFor || now < kept[n].letGo))
        freed += kept[n++].capacity;
    if (n == 0) return;
    gone.insert(gone.end(), kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n));
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n));
    bytes.fetch_sub(freed, std::memory_order_relaxed);
}

void KeptMemory::State::free(const std::vector<Block>& gone) const noexcept {
    for (const auto& block : gone) {
        // The poison must be lifted first, since the release function or the allocator may touch
        // the memory.
        MURVEL_UNPOISON(block.data, block.capacity);
        if (release)
            release(block.data, block.capacity);
        else
            ::operator delete(block.data);
    }
}

// At rest nothing takes or gives: a task on the main queue frees what is left once it is stale.
void KeptMemory::scheduleDrop(const std::shared_ptr<State>& state) {
    // A weak pointer lets the state die with its keeper instead of living until the task runs.
    std::weak_ptr<State> weak = state;
    DispatchQueue::main()->asyncAfter(state->keptFor, [weak] {
        auto state = weak.lock();
        if (!state) return;
        std::vector<Block> gone;
        bool again = false;
        {
            std::lock_guard lock(state->mutex);
            state->takeStale(Clock::current().monotonic(), gone);
            again = !state->kept.empty();
            // The flag stays true while another round follows, so `give` does not start a second
            // chain of tasks.
            state->dropScheduled = again;
        }
        state->free(gone);
        if (again) scheduleDrop(state);
    });
}

}  // namespace base
