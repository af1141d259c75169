/*
 * Hands out use stamps from 1 upwards; the atomic increment keeps each one unique.
 */
#include "base/LruCache.h"

#include <atomic>

namespace base {

std::uint64_t nextUseStamp() {
    static std::atomic<std::uint64_t> stamp{0};
    return stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace base
