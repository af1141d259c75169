// Linked into every program that uses mimalloc (murvel_use_allocator): reserves one arena at start, from
// which mimalloc then takes its segments, large blocks included. Without it mimalloc maps each block above a
// few megabytes (a large JSON document's text, the big chunks of its values) straight from the system and
// unmaps it at the free, so every large parse faulted all its pages in afresh: the 20 MB document parsed 2.7
// times slower than with the C library's allocator, which keeps such blocks for the next use. The arena is
// address space marked usable, not memory: pages count towards the resident size only once they are written.
#include <mimalloc.h>

#include <cstddef>

namespace {

constexpr std::size_t kArenaBytes = std::size_t(256) << 20;

[[maybe_unused]] const int arenaReserved =
    mi_reserve_os_memory(kArenaBytes, /*commit=*/true, /*allow_large=*/false);

}  // namespace
