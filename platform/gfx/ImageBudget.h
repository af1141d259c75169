// One budget for the pictures the process keeps to show them again quickly: decoded photos, scaled copies,
// drawn discs, the compositors' bitmaps of layers not shown, the pixel memory kept for reuse. Each cache
// keeps its own limit and joins the budget; once the caches together hold more than it, the least recently
// used pictures go first, whichever cache holds them.
//
// Relief (memory to spare, and each time a person leaves one of the main views for another): the memory kept
// for reuse is let go, and the bitmaps of layers not shown (a view left behind, cells in a reuse pool) are
// let go by each compositor at its next frame, drawn again when shown. Pictures in the caches stay: what the
// next view shows is often among them. A critical relief (the system is short of memory) empties the caches
// too.
//
// Members join and leave on any thread; the budget is kept on the main thread (after a cache grew there, and
// after each frame), so that caches used by the main thread only are only ever trimmed there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gfx {

class ImageBudget {
public:
    // What the caches of pictures hold together at most.
    static constexpr std::size_t kSharedBytes = std::size_t(64) << 20;

    // A cache that joins the budget. Its answers are read and its pictures let go on the main thread, and
    // under its own lock where other threads use it too.
    class Member {
    public:
        virtual ~Member() = default;
        // Bytes of the pictures held now.
        virtual std::size_t heldBytes() = 0;
        // The use stamp (base::nextUseStamp) of the least recently used picture; none when it holds none.
        virtual std::optional<std::uint64_t> oldestUse() = 0;
        // Lets the least recently used picture go.
        virtual void dropOldest() = 0;
    };

    enum class Relief { ViewLeft, Critical };

    // The process's budget, of kSharedBytes.
    static ImageBudget& shared();
    explicit ImageBudget(std::size_t bytes) : bytes_(bytes) {}

    // `member` (which outlives its membership) joins under `name` (for measurements), or leaves.
    void join(Member& member, std::string name);
    void leave(Member& member);

    std::size_t budget() const { return bytes_; }
    void setBudget(std::size_t bytes);
    // What the members hold together now.
    std::size_t heldBytes();
    // Each member's name and bytes now (for measurements).
    std::vector<std::pair<std::string, std::size_t>> held();

    // On the main thread, lets the least recently used pictures of all members go until they hold no more
    // than the budget, and the memory kept for reuse that no bitmap took in time
    // (BitmapMemory::releaseKeptUnused); elsewhere nothing (the next call on the main thread does it).
    void keepWithin();
    // Lets go of what can be made again (above); on the main thread.
    void relieve(Relief relief = Relief::ViewLeft);
    // How many reliefs there have been: a compositor that sees it change lets go of the bitmaps of layers not
    // shown at its next frame.
    std::uint64_t reliefs() const { return reliefs_.load(std::memory_order_relaxed); }

private:
    struct Entry {
        Member* member;
        std::string name;
    };
    std::vector<Entry> members();

    std::size_t bytes_;
    std::mutex mutex_;
    std::vector<Entry> members_;
    std::atomic<std::uint64_t> reliefs_{0};
    bool keeping_ = false;  // main thread: a trim under way (a member's release may grow another cache)
};

}  // namespace gfx
