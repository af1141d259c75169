// Linked into every program that uses mimalloc (murvel_use_allocator): reserves one arena at start, from
// which mimalloc then takes its segments, large blocks included. Without it mimalloc maps each block above a
// few megabytes straight from the system and unmaps it at the free.
//
// The arena is reserved, not committed: mimalloc then gives the pages of segments that fall free back to the
// system, so memory let go of after a peak (a long scroll, the map's tiles being drawn) leaves the process.
// A committed arena kept every page it ever served resident for good. What that cost in speed, a large
// answer read again and again faulting in fresh pages, is met where it arises: reading documents keeps its
// large blocks a moment for the next (base::KeptMemory).
#include <mimalloc.h>

#include <cstddef>

namespace {

constexpr std::size_t kArenaBytes = std::size_t(256) << 20;

[[maybe_unused]] const int arenaReserved =
    mi_reserve_os_memory(kArenaBytes, /*commit=*/false, /*allow_large=*/false);

}  // namespace
