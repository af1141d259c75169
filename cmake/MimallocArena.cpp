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

// The free pages of a thread that ended go back to the system at once. mimalloc otherwise keeps them, with
// the blocks still alive in their segment, until another thread takes the segment over; and the shared
// workers, which read answers and decode pictures, end when idle for a moment: their pages stayed resident
// with nothing in them. (Giving back every span at the moment it falls free, mimalloc's decommit delay of 0,
// would return more, but made the feed's parse ten times slower and a mail's rendering two to three times,
// faulting the same pages in again and again.)
[[maybe_unused]] const bool endedThreadsPagesGo = [] {
    mi_option_enable(mi_option_abandoned_page_decommit);
    return true;
}();

[[maybe_unused]] const int arenaReserved =
    mi_reserve_os_memory(kArenaBytes, /*commit=*/false, /*allow_large=*/false);

}  // namespace
