/*
 * Keeps one document and one count per thread, handing them over when either the document changes
 * or the depth returns to zero. Deferring A, A, B in nested batches gives A two releases when B
 * comes, and B one when the outer batch ends.
 */
#include "base/ReleaseBatch.h"

namespace base {

namespace {

struct Pending {
    void* document = nullptr;
    std::size_t count = 0;
    std::size_t depth = 0;  // open batches

    void flush() noexcept {
        if (document) releaseDocumentPieces(document, count);
        document = nullptr;
        count = 0;
    }
};

thread_local Pending pending;

}  // namespace

ReleaseBatch::ReleaseBatch() noexcept { ++pending.depth; }

ReleaseBatch::~ReleaseBatch() {
    Pending& p = pending;
    if (--p.depth == 0) p.flush();
}

bool ReleaseBatch::defer(void* document) noexcept {
    Pending& p = pending;
    if (p.depth == 0) return false;
    if (p.document != document) {
        p.flush();
        p.document = document;
    }
    ++p.count;
    return true;
}

}  // namespace base
