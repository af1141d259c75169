// Gathers the releases of arena pieces while a tree of values is being destroyed.
//
// Destroying a tree read from a document gives back one piece of the document per container. While a
// ReleaseBatch lives on a thread, the releases of that thread are counted and given to the document at once,
// when a piece of another document comes or when the outermost batch ends, instead of one atomic operation
// each. Batches nest.
#pragma once

#include <cstddef>

namespace base {

// Gives `count` releases to an arena document at once (in ValueArena.cpp).
void releaseDocumentPieces(void* document, std::size_t count) noexcept;

class ReleaseBatch {
public:
    ReleaseBatch() noexcept { ++pending.depth; }
    ~ReleaseBatch() {
        if (--pending.depth == 0) pending.flush();
    }
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    // Takes one release of `document` over when a batch is open on this thread; false when none is.
    static bool defer(void* document) noexcept {
        Pending& p = pending;
        if (p.depth == 0) return false;
        if (p.document != document) {
            p.flush();
            p.document = document;
        }
        ++p.count;
        return true;
    }

    // Forgets the releases held back for `document`, which is being freed as a whole.
    static void forget(void* document) noexcept {
        if (pending.document == document) {
            pending.document = nullptr;
            pending.count = 0;
        }
    }

private:
    struct Pending {
        void* document;
        std::size_t count;
        std::size_t depth;  // open batches

        void flush() noexcept {
            if (document) releaseDocumentPieces(document, count);
            document = nullptr;
            count = 0;
        }
    };

    static inline thread_local constinit Pending pending{nullptr, 0, 0};
};

}  // namespace base
