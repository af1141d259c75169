// Gathers the releases of arena pieces while a tree of values is being destroyed.
//
// Destroying a tree read from a document releases one piece of an arena chunk per text and per container, and
// nearly all of them in the order they were made, chunk after chunk. While a ReleaseBatch lives on a thread, the
// releases of that thread are counted and given to each chunk at once, when the next chunk comes or when the
// outermost batch ends, instead of one atomic operation each. Batches nest.
#pragma once

#include <cstddef>

namespace base {

class ReleaseBatch {
public:
    ReleaseBatch() noexcept;
    ~ReleaseBatch();
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    // Takes one release of `chunk` over when a batch is open on this thread; false when none is.
    static bool defer(void* chunk) noexcept;
};

// Gives `count` releases to an arena chunk at once (in ValueArena.cpp).
void releaseChunkPieces(void* chunk, std::size_t count) noexcept;

}  // namespace base
