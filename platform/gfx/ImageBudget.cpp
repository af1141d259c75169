/*
 * Holds several picture caches to one shared byte limit. Caches join as members, and keepWithin
 * drops the least recently used picture among all of them until the total fits, while relieve
 * frees memory regardless of the limit. The member list is locked, but dropping happens on the
 * main thread alone.
 */
#include "gfx/ImageBudget.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "gfx/BitmapMemory.h"

namespace gfx {

ImageBudget& ImageBudget::shared() {
    static auto* budget = new ImageBudget(kSharedBytes);  // lives for the process: caches leave it at exit
    return *budget;
}

// Stores the address only, so a member must stay in place and leave before it is destroyed.
void ImageBudget::join(Member& member, std::string name) {
    std::lock_guard lock(mutex_);
    members_.push_back({&member, std::move(name)});
}

void ImageBudget::leave(Member& member) {
    std::lock_guard lock(mutex_);
    std::erase_if(members_, [&](const Entry& entry) { return entry.member == &member; });
}

// Returns a copy, so members are called without the mutex held and may themselves join or leave.
std::vector<ImageBudget::Entry> ImageBudget::members() {
    std::lock_guard lock(mutex_);
    return members_;
}

void ImageBudget::setBudget(std::size_t bytes) {
    bytes_ = bytes;
    keepWithin();
}

std::size_t ImageBudget::heldBytes() {
    std::size_t bytes = 0;
    for (const auto& entry : members()) bytes += entry.member->heldBytes();
    return bytes;
}

std::vector<std::pair<std::string, std::size_t>> ImageBudget::held() {
    std::vector<std::pair<std::string, std::size_t>> list;
    for (const auto& entry : members()) list.emplace_back(entry.name, entry.member->heldBytes());
    return list;
}

void ImageBudget::keepWithin() {
    // A nested call returns at once. Off the main thread nothing is trimmed, even after setBudget.
    if (keeping_ || !base::DispatchQueue::isMainThread()) return;
    BitmapMemory::releaseKeptUnused();
    keeping_ = true;
    auto all = members();
    // Counted again after each picture let go of: its pixels may join the memory kept for reuse, which goes
    // next.
    auto heldByAll = [&] {
        std::size_t bytes = 0;
        for (const auto& entry : all) bytes += entry.member->heldBytes();
        return bytes;
    };
    while (heldByAll() > bytes_) {
        Member* oldest = nullptr;
        std::uint64_t stamp = 0;
        for (const auto& entry : all) {
            auto use = entry.member->oldestUse();
            // Use stamps must be comparable between members; a member without one has nothing to
            // drop.
            if (use && (!oldest || *use < stamp)) {
                oldest = entry.member;
                stamp = *use;
            }
        }
        // The total may stay above the limit when what remains cannot be dropped.
        if (!oldest) break;
        oldest->dropOldest();
    }
    keeping_ = false;
}

void ImageBudget::relieve(Relief relief) {
    reliefs_.fetch_add(1, std::memory_order_relaxed);
    BitmapMemory::releaseKept();
    if (relief != Relief::Critical || !base::DispatchQueue::isMainThread()) return;
    // Relies on dropOldest removing the entry that oldestUse reported; otherwise this would not
    // end.
    for (const auto& entry : members())
        while (entry.member->oldestUse()) entry.member->dropOldest();
}

}  // namespace gfx
