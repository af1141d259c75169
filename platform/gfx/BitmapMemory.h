// The pixel memory of ARGB32 bitmaps. Memory of bitmaps let go of is kept for a second, by size: the next
// bitmap of that size takes it instead of asking the system for fresh pages (whose first touch faults each
// one in, and which must be cleared). Frames that make bitmaps of the same sizes again and again (a picture
// made anew as a layer scales, a drawing made every frame) then reuse the same memory. What no bitmap takes
// goes after the next frame, or at rest from the main queue (base::KeptMemory). The memory kept counts in the
// budget of pictures (ImageBudget) and is the first to go when the budget is over.
//
// Bitmaps of kMappedFrom bytes and more are mapped from the system and unmapped when neither a bitmap nor the
// kept memory holds them, rather than taken from the allocator: the programs' allocator keeps the memory let
// go of in its arena, resident for good, so a long session's scroll through thousands of pictures would leave
// its peak of pixel memory in the process. The kept memory is then the only pixel memory held beyond the
// bitmaps alive.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace gfx {

class BitmapMemory {
public:
    // Bytes kept for reuse at most, the least recently let go dropped first.
    static constexpr std::size_t kKeptBudget = std::size_t(32) << 20;
    // Seconds memory is kept for a bitmap to take it: what the frames of a moving picture make again and
    // again is taken within a frame or two, and memory let go of longer ago has no more use than fresh pages.
    static constexpr double kKeptFor = 1;
    // Bitmaps this large and larger get pages of their own from the system.
    static constexpr std::size_t kMappedFrom = std::size_t(64) << 10;

    // An ARGB32 image surface of that size, or nullptr when the size is empty or beyond the bounds (Image's).
    // `cleared`: every pixel transparent; otherwise the pixels are undefined and the caller writes them all.
    static cairo_surface_t* createSurface(int width, int height, bool cleared = true);

    // Bytes held for reuse now (for tests and measurements).
    static std::size_t keptBytes();
    // Bytes of the bitmaps alive now (for measurements).
    static std::size_t liveBytes();
    // Lets go of everything kept.
    static void releaseKept();
    // Lets go of what was kept longer than kKeptFor (called after each frame, with the budget of pictures).
    static void releaseKeptUnused();
};

}  // namespace gfx
